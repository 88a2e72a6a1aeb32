// The controls of the playback dialog's template, at their places in dialog units.
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>

#include "platform/qt/dialog_units.h"
#include "player/ui/panel_label.h"
#include "player/ui/playback_dialog.h"
#include "player/ui/skin_button.h"
#include "player/ui/skin_colors.h"
#include "player/ui/skin_slider.h"

namespace pelvora {
namespace {

struct ControlSpec {
  int id;
  const char16_t* text;
  int x, y, w, h;
};

// The template's twenty push buttons, then those added beside them where they move none.
constexpr ControlSpec kButtons[] = {
    {1, u"退出录像检索与播放程序", 495, 481, 173, 19},
    {1004, u"打开", 60, 461, 40, 14},
    {1005, u"关闭", 102, 461, 40, 14},
    {1000, u"播放", 144, 461, 40, 14},
    {1001, u"暂停", 186, 461, 40, 14},
    {1002, u"停止", 228, 461, 40, 14},
    {1031, u"加快", 270, 461, 40, 14},
    {1032, u"放慢", 312, 461, 40, 14},
    {1008, u"单步向前", 354, 461, 40, 14},
    {1012, u"单步向后", 396, 461, 40, 14},
    {1015, u"抓图", 438, 461, 40, 14},
    {5028, u"开始剪辑", 60, 485, 40, 14},
    {5029, u"结束剪辑", 102, 485, 40, 14},
    {5011, u"录像文件另存到", 589, 139, 68, 14},
    {5025, u"同时回放", 495, 201, 39, 14},
    {5026, u"全部停止", 538, 201, 39, 14},
    {4003, u"检索", 495, 219, 39, 14},
    {4005, u"全选", 538, 219, 39, 14},
    {4004, u"删除", 581, 219, 39, 14},
    {5006, u"最新", 624, 219, 39, 14},
    {5040, u"时间轴回放", 511, 155, 72, 14},
    // Under 停止, left of the check boxes: it moves none of the template's controls and leaves
    // the row's free places after the clip buttons to others.
    {kPlayBackwardId, u"倒放", 228, 485, 40, 14},
};

constexpr ControlSpec kCheckBoxes[] = {
    {5023, u"平滑播放", 271, 488, 48, 10},
    {5014, u"打开录像声音", 343, 488, 64, 10},
    {5015, u"多画面分割", 421, 487, 56, 10},
    {4000, u"显示本月全部录像", 589, 203, 76, 10},
};

// Labels; id -1 for those without one.
constexpr ControlSpec kLabels[] = {
    {-1, u"当前已播放时间：", 58, 440, 65, 8},
    {1020, u"00:00:00", 128, 440, 38, 8},
    {-1, u"总共时间：", 389, 440, 41, 8},
    {1021, u"00:00:00", 441, 440, 41, 8},
    {-1, u"播放速率:", 511, 59, 40, 8},
    {-1, u"当前帧:", 511, 72, 42, 8},
    {1057, u"", 561, 70, 95, 10},
    {-1, u"总帧数:", 511, 85, 38, 8},
    {1056, u"", 561, 83, 95, 10},
    {-1, u"当前窗口:", 511, 98, 36, 8},
    {5008, u"", 561, 96, 95, 10},
    {-1, u"当前窗口播放的录像文件：", 512, 111, 97, 8},
    {-1, u"时间:", 501, 186, 21, 8},
    {-1, u"通道:", 595, 185, 21, 8},
};

QString Text(const char16_t* s) {
  return QString::fromUtf16(s);
}

}  // namespace

void PlaybackDialog::CreateControls() {
  for (const ControlSpec& c : kButtons) {
    auto* b = new SkinButton(c.id, Text(c.text), this);
    b->setGeometry(platform::DuRect(c.x, c.y, c.w, c.h));
    buttons_[c.id] = b;
  }
  buttons_[1]->setDefault(true);

  for (const ControlSpec& c : kCheckBoxes) {
    auto* box = new PanelCheckBox(c.id, Text(c.text), this);
    box->setGeometry(platform::DuRect(c.x, c.y, c.w, c.h));
    checks_[c.id] = box;
  }

  for (const ControlSpec& c : kLabels) {
    auto* label = new PanelLabel(c.id, Text(c.text), this);
    label->setGeometry(platform::DuRect(c.x, c.y, c.w, c.h));
    if (c.id != -1) labels_[c.id] = label;
  }
  // The speed value is centred vertically and never wraps.
  auto* speed = new PanelLabel(5021, QString(), this, Qt::AlignLeft | Qt::AlignVCenter);
  speed->setGeometry(platform::DuRect(561, 57, 95, 10));
  labels_[5021] = speed;

  slider_ = new SkinSlider(1019, this);
  slider_->setGeometry(platform::DuRect(53, 416, 429, 15));

  pathEdit_ = new QLineEdit(this);
  pathEdit_->setObjectName(QStringLiteral("5010"));
  pathEdit_->setReadOnly(true);
  pathEdit_->setFrame(false);
  pathEdit_->setGeometry(platform::DuRect(512, 123, 146, 12));
  QPalette pal = pathEdit_->palette();
  pal.setColor(QPalette::Base, kFieldGrey);
  pathEdit_->setPalette(pal);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("5024"));
  progress_->setTextVisible(false);
  progress_->setGeometry(platform::DuRect(511, 140, 72, 13));
  progress_->hide();

  datePicker_ = new QDateEdit(this);
  datePicker_->setObjectName(QStringLiteral("4001"));
  datePicker_->setCalendarPopup(true);
  datePicker_->setDisplayFormat(QStringLiteral(u"yyyy年M月d日"));
  datePicker_->setGeometry(platform::DuRect(524, 182, 64, 13));
  // The long date and its drop-down button fit the template's narrow box with a slim button
  // and a slightly smaller font.
  QFont dateFont = font();
  dateFont.setPixelSize(10);
  datePicker_->setFont(dateFont);
  datePicker_->setStyleSheet(QStringLiteral(
      "QDateEdit { border: 1px solid rgb(96,98,102); background: white; padding: 0px; }"
      "QDateEdit::drop-down { width: 12px; }"));

  // The template's height (161 units) is that of the opened list.
  channelFilter_ = new QComboBox(this);
  channelFilter_->setObjectName(QStringLiteral("4002"));
  channelFilter_->setGeometry(platform::DuRect(617, 182, 49, 13));
  channelFilter_->setMaxVisibleItems(platform::DuToPx(161) / platform::DuToPx(10));

  list_ = new QTableWidget(this);
  list_->setObjectName(QStringLiteral("5001"));
  list_->setGeometry(platform::DuRect(496, 244, 170, 224));
}

void PlaybackDialog::InitChannelFilter() {
  channelFilter_->clear();
  channelFilter_->addItem(QStringLiteral(u"所有通道"));
  for (int i = 1; i <= 24; ++i) channelFilter_->addItem(QStringLiteral(u"通道%1").arg(i));
  channelFilter_->setCurrentIndex(0);
}

void PlaybackDialog::InitRecordingList() {
  // A report list: whole rows selected, several at once, grid lines, no row numbers.
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setShowGrid(true);
  list_->setWordWrap(false);
  list_->verticalHeader()->hide();
  list_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  list_->horizontalHeader()->setHighlightSections(false);
  struct Column {
    const char16_t* title;
    int width;
    Qt::Alignment align;
  };
  const Column columns[] = {
      {u"通道", 36, Qt::AlignCenter},
      {u"开始时间", 100, Qt::AlignCenter},
      {u"大小(KB)", 60, Qt::AlignCenter},
      {u"录像文件路径", 300, Qt::AlignLeft | Qt::AlignVCenter},
  };
  list_->setColumnCount(4);
  for (int i = 0; i < 4; ++i) {
    auto* header = new QTableWidgetItem(Text(columns[i].title));
    // An int, not a QVariant of Qt::Alignment: this module is unloaded after each call, and
    // the toolkit's type registry would keep pointing into it.
    header->setData(Qt::TextAlignmentRole, static_cast<int>(columns[i].align));
    list_->setHorizontalHeaderItem(i, header);
    list_->setColumnWidth(i, columns[i].width);
  }
}

}  // namespace pelvora
