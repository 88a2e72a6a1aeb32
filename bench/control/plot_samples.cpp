// Draws the samples of live_wall_bench --samples (one line a second) as a PNG figure: the
// load step of the media library over time (the seconds a busy load ran shaded), the pictures
// each pane showed a second (every pane thin, the smallest and the median thick), and the
// delay of the last picture shown.
//   plot_samples SAMPLES.csv OUT.png [TITLE]
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One data line of the samples, keyed by column name; Num gives 0 for a column the line lacks or a
// field atof cannot read.
struct Row {
  std::map<std::string, std::string> v;
  double Num(const std::string& k) const {
    const auto it = v.find(k);
    return it == v.end() ? 0 : std::atof(it->second.c_str());
  }
};

// Fields split at commas; a trailing comma yields no empty last field, so such a line only fills
// the columns before it.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream s(line);
  std::string f;
  while (std::getline(s, f, ',')) out.push_back(f);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: plot_samples SAMPLES.csv OUT.png [TITLE]\n");
    return 2;
  }
  // The offscreen platform is set before the application is built, so the figure is drawn without
  // a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  std::ifstream in(argv[1]);
  std::string line;
  // The first line names the columns, and each later field is stored under the name in the same
  // position.
  std::getline(in, line);
  const auto header = Split(line);
  std::vector<Row> rows;
  while (std::getline(in, line)) {
    const auto f = Split(line);
    Row r;
    // Fields past the header's count are dropped.
    for (size_t i = 0; i < header.size() && i < f.size(); ++i) r.v[header[i]] = f[i];
    rows.push_back(r);
  }
  if (rows.empty()) return 1;
  std::vector<std::string> rateKeys;
  for (const auto& h : header)
    if (h.rfind("rate", 0) == 0) rateKeys.push_back(h);

  const int width = 1000, left = 70, right = 20, top = 50;
  struct Panel {
    const char* name;
    double lo, hi;
    int height;
  };
  const Panel panels[] = {
      {"load step (0 full, 1 no loop filter on small panes, 2 reference frames only, 3 key "
       "frames only; 4..6 reach the selected pane)",
       0, 6, 150},
      {"pictures shown a second, per pane (thin: each pane; green: median; blue: smallest)", 0,
       26, 220},
      {"delay of the last picture shown (arrival to window), ms; dashed: 500 ms", 0, 700, 150}};
  // The image height is top plus each panel's height and a 50-pixel gap: 50 + 200 + 270 + 200 =
  // 720.
  int heightAll = top;
  for (const auto& p : panels) heightAll += p.height + 50;
  QImage image(width, heightAll, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter g(&image);
  g.setRenderHint(QPainter::Antialiasing);
  QFont font = g.font();
  font.setPixelSize(12);
  g.setFont(font);
  // The time axis ends at the last row's second; with tMax 60, t = 30 maps to 70 + 910 × 30 / 60 =
  // 525, and the max with 1 keeps the divisor positive.
  const double tMax = rows.back().Num("second");
  auto x = [&](double t) { return left + (width - left - right) * t / std::max(1.0, tMax); };
  QFont bold = font;
  bold.setPixelSize(16);
  bold.setBold(true);
  g.setFont(bold);
  g.drawText(left, 26, QString::fromUtf8(argc > 3 ? argv[3] : "Live wall under load"));
  g.setFont(font);
  int y0 = top;
  for (const auto& p : panels) {
    // Values are clamped into the panel's range, so a 900 ms delay is drawn on the 700 ms top
    // edge; in the 150-pixel step panel, 3 lands at y0 + 75.
    auto y = [&](double v) {
      v = std::clamp(v, p.lo, p.hi);
      return y0 + p.height - p.height * (v - p.lo) / (p.hi - p.lo);
    };
    for (const auto& r : rows) {
      // A row with busy 1 shades the second that ends at its time, from t − 1 to t.
      if (r.Num("busy") == 1) {
        const double t = r.Num("second");
        g.fillRect(QRectF(x(t - 1), y0, x(t) - x(t - 1), p.height), QColor(0xf3, 0xd9, 0xd9));
      }
    }
    g.setPen(QColor(0x88, 0x88, 0x88));
    g.drawRect(QRectF(left, y0, width - left - right, p.height));
    g.setPen(Qt::black);
    g.drawText(left, y0 - 6, QString::fromUtf8(p.name));
    for (double v : {p.lo, (p.lo + p.hi) / 2, p.hi})
      g.drawText(QRectF(0, y(v) - 8, left - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                 QString::number(v));
    // With steps, each value is held flat over (t − 1, t], drawing a staircase; otherwise points
    // at t are joined directly.
    auto line = [&](const std::string& key, QColor c, double w, bool steps) {
      QPainterPath path;
      bool first = true;
      for (const auto& r : rows) {
        const double t = r.Num("second"), v = r.Num(key);
        const QPointF a(steps ? x(t - 1) : x(t), y(v)), b(x(t), y(v));
        if (first) path.moveTo(a);
        else path.lineTo(a);
        if (steps) path.lineTo(b);
        first = false;
      }
      g.setPen(QPen(c, w));
      g.drawPath(path);
    };
    // The panel is recognised by its address in the array, which picks the columns it draws.
    if (&p == &panels[0]) {
      line("pressure", QColor(0xcc, 0x33, 0x33), 2.5, true);
    } else if (&p == &panels[1]) {
      for (const auto& k : rateKeys) line(k, QColor(0x99, 0xbb, 0xbb), 0.8, false);
      line("median_rate", QColor(0x33, 0x99, 0x33), 2.5, false);
      line("min_rate", QColor(0x00, 0x33, 0x66), 2.5, false);
    } else {
      line("max_delay_ms", QColor(0x66, 0x33, 0xcc), 2, false);
      g.setPen(QPen(QColor(0xcc, 0x33, 0x33), 1, Qt::DashLine));
      g.drawLine(QPointF(left, y(500)), QPointF(width - right, y(500)));
    }
    // The 50-pixel gap leaves room above the next panel for its caption.
    y0 += p.height + 50;
  }
  g.setPen(Qt::black);
  // Second labels every 10 s go in the gap below the last panel.
  for (int t = 0; t <= tMax; t += 10)
    g.drawText(QRectF(x(t) - 30, y0 - 45, 60, 16), Qt::AlignCenter, QString("%1 s").arg(t));
  g.drawText(QRectF(left, y0 - 28, width - left - right, 16), Qt::AlignRight,
             "shaded: processes keeping cores busy beside the wall");
  g.end();
  // The exit code is 0 only if the PNG was written.
  return image.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
