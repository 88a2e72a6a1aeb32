// The control's storage housekeeping (control/storage/storage_housekeeper.h): one per control
// window, the process's live one while it exists, working from a copy of the settings
// (Telvista.ini's drives, TelvistaEx.ini's [Storage]) that the UI thread hands it.
#include "control/module/telvista_ctrl.h"
#include "control/storage/storage_housekeeper.h"

namespace telvista {

void CTelvistaCtrl::StartStorage() {
  storage_ = std::make_shared<StorageHousekeeper>(
      MakeStoragePlan(Settings_, ExSettings_.storage.loopRecording, ExSettings_.storage.reserveMB));
  storage_->Start();
  SetLiveStorage(storage_);
}

void CTelvistaCtrl::ApplyStoragePlan() {
  if (storage_)
    storage_->SetPlan(MakeStoragePlan(Settings_, ExSettings_.storage.loopRecording,
                                      ExSettings_.storage.reserveMB));
}

void CTelvistaCtrl::StopStorage() {
  if (!storage_) return;
  if (LiveStorage() == storage_) SetLiveStorage(nullptr);
  storage_->Stop();
  storage_.reset();
}

}  // namespace telvista
