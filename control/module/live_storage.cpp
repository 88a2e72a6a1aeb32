// The control's storage housekeeping (control/storage/storage_housekeeper.h): one per control
// window, the process's live one while it exists, working from a copy of the settings that
// the UI thread hands it.
#include "control/module/telvista_ctrl.h"
#include "control/storage/storage_housekeeper.h"

namespace telvista {

namespace {
// The storage settings of TelvistaEx.ini: loop recording on, automatic reserve.
constexpr int32_t kLoopRecording = 1;
constexpr int32_t kReserveMB = 0;
}  // namespace

void CTelvistaCtrl::StartStorage() {
  storage_ =
      std::make_shared<StorageHousekeeper>(MakeStoragePlan(Settings_, kLoopRecording, kReserveMB));
  storage_->Start();
  SetLiveStorage(storage_);
}

void CTelvistaCtrl::ApplyStoragePlan() {
  if (storage_) storage_->SetPlan(MakeStoragePlan(Settings_, kLoopRecording, kReserveMB));
}

void CTelvistaCtrl::StopStorage() {
  if (!storage_) return;
  if (LiveStorage() == storage_) SetLiveStorage(nullptr);
  storage_->Stop();
  storage_.reset();
}

}  // namespace telvista
