// Telvista.ocx as a container meets it: self-registration in a fresh prefix and its failure
// codes, the class factories and DllCanUnloadNow, the control created through its factory,
// AboutBox by DISPID, the Properties verb, and the module start's network failure.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDialog>
#include <QTabWidget>
#include <filesystem>

#include "control/module/telvista_ids.h"
#include "platform/class_registration.h"
#include "platform/inproc_server.h"
#include "platform/qt/toolkit_translations.h"
#include "platform/registry.h"
#include "tests/control/control_fixture.h"

namespace {

using control_test::ModalWatcher;
using platform::Guid;
using platform::Registry;

constexpr const char* kInstalled = "C:\\Windows\\System32\\Telvista.ocx";

class ModuleTest : public ::testing::Test {
 protected:
  ModuleTest() {
    control_test::EnsureApplication();
    std::filesystem::copy_file(TELVISTA_OCX, prefix.Host(kInstalled));
  }

  // Calls DllRegisterServer or DllUnregisterServer of the installed module.
  win::HRESULT Call(const char* entry) {
    win::HMODULE module = win::LoadLibraryA(kInstalled);
    EXPECT_NE(module, nullptr) << win::LastLoadError();
    auto fn = reinterpret_cast<platform::DllRegisterServerFn>(win::GetProcAddress(module, entry));
    win::HRESULT hr = fn ? fn() : win::E_FAIL;
    win::FreeLibrary(module);
    return hr;
  }

  static void Protect(const char* key) {
    Registry reg;
    reg.SetProtected(key, true);
    ASSERT_TRUE(reg.Save());
  }

  testing_support::TempPrefix prefix;
  platform::ScriptedPromptService prompts;
  platform::ScopedPromptService scope{&prompts};
};

const std::string kControlKey = platform::ClassKey(telvista::CLSID_TelvistaCtrl);
const std::string kPageKey = platform::ClassKey(telvista::CLSID_TelvistaPropPage);
const std::string kLibKey =
    "HKEY_CLASSES_ROOT\\TypeLib\\" + platform::GuidToString(telvista::LIBID_TELVISTALib);

TEST_F(ModuleTest, RegistersAndUnregistersInAFreshPrefix) {
  ASSERT_EQ(Call("DllRegisterServer"), win::S_OK);
  Registry reg;
  EXPECT_EQ(platform::ClassFromProgId(reg, "TELVISTA.TelvistaCtrl.1"),
            telvista::CLSID_TelvistaCtrl);
  EXPECT_EQ(reg.GetValue(kControlKey), "Telvista Control");
  EXPECT_EQ(reg.GetValue(kControlKey + "\\InprocServer32"), kInstalled);
  EXPECT_EQ(reg.GetValue(kControlKey + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(reg.GetValue(kControlKey + "\\MiscStatus\\1"), std::to_string(0x20191));
  EXPECT_EQ(reg.GetValue(kControlKey + "\\ToolboxBitmap32"), std::string(kInstalled) + ", 1");
  EXPECT_EQ(reg.GetValue(kControlKey + "\\TypeLib"),
            platform::GuidToString(telvista::LIBID_TELVISTALib));
  EXPECT_EQ(reg.GetValue(kControlKey + "\\Version"), "1.0");
  EXPECT_EQ(reg.GetValue(kPageKey), "Telvista Property Page");
  EXPECT_EQ(reg.GetValue(kPageKey + "\\InprocServer32"), kInstalled);
  EXPECT_EQ(reg.GetValue(kLibKey + "\\1.0"), "Telvista ActiveX Control module");
  EXPECT_EQ(reg.GetValue("HKEY_CLASSES_ROOT\\Interface\\" +
                         platform::GuidToString(telvista::DIID_DTelvista)),
            "_DTelvista");
  EXPECT_EQ(reg.GetValue("HKEY_CLASSES_ROOT\\Interface\\" +
                         platform::GuidToString(telvista::DIID_DTelvistaEvents)),
            "_DTelvistaEvents");

  ASSERT_EQ(Call("DllUnregisterServer"), win::S_OK);
  Registry after;
  for (const std::string& key :
       {kControlKey, kPageKey, kLibKey, std::string("HKEY_CLASSES_ROOT\\TELVISTA.TelvistaCtrl.1")})
    EXPECT_FALSE(after.KeyExists(key)) << key;
}

TEST_F(ModuleTest, FailureCodesLeaveEarlierStepsDone) {
  // The type library cannot be written: nothing is registered.
  Protect("HKEY_CLASSES_ROOT\\TypeLib");
  EXPECT_EQ(static_cast<uint32_t>(Call("DllRegisterServer")), 0x80040200u);
  EXPECT_FALSE(Registry().KeyExists(kControlKey));
  // The classes cannot be written: the type library stays registered.
  {
    Registry r;
    r.SetProtected("HKEY_CLASSES_ROOT\\TypeLib", false);
    r.SetProtected("HKEY_CLASSES_ROOT\\CLSID", true);
    ASSERT_TRUE(r.Save());
  }
  EXPECT_EQ(static_cast<uint32_t>(Call("DllRegisterServer")), 0x80040201u);
  EXPECT_TRUE(Registry().KeyExists(kLibKey + "\\1.0"));
  EXPECT_FALSE(Registry().KeyExists(kControlKey));
  // Unregistering: the classes cannot be removed, the type library is gone all the same.
  {
    Registry r;
    r.SetProtected("HKEY_CLASSES_ROOT\\CLSID", false);
    ASSERT_TRUE(r.Save());
  }
  ASSERT_EQ(Call("DllRegisterServer"), win::S_OK);
  Protect("HKEY_CLASSES_ROOT\\CLSID");
  EXPECT_EQ(static_cast<uint32_t>(Call("DllUnregisterServer")), 0x80040201u);
  EXPECT_FALSE(Registry().KeyExists(kLibKey));
  EXPECT_TRUE(Registry().KeyExists(kControlKey));
  // And with no type library registered at all.
  EXPECT_EQ(static_cast<uint32_t>(Call("DllUnregisterServer")), 0x80040200u);
}

TEST_F(ModuleTest, FactoriesObjectsAndUnloading) {
  ASSERT_EQ(Call("DllRegisterServer"), win::S_OK);
  Registry reg;
  platform::InprocServer server(reg, *platform::ClassFromProgId(reg, "TELVISTA.TelvistaCtrl.1"));
  ASSERT_TRUE(server.Loaded()) << server.Error();
  void* out = nullptr;
  EXPECT_EQ(server.GetClassObject(Guid{1, 2, 3, {}}, platform::IID_ClassFactory, &out),
            win::CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(server.GetClassObject(telvista::CLSID_TelvistaCtrl, platform::IID_ClassFactory, &out),
            win::S_OK);
  auto* factory = static_cast<platform::ClassFactory*>(out);
  EXPECT_FALSE(server.CanUnloadNow());  // a factory reference is held
  factory->LockServer(true);
  factory->Release();
  EXPECT_FALSE(server.CanUnloadNow());  // locked
  factory->LockServer(false);
  EXPECT_TRUE(server.CanUnloadNow());

  ASSERT_EQ(
      server.CreateInstance(telvista::CLSID_TelvistaCtrl, platform::IID_EmbeddedControl, &out),
      win::S_OK);
  auto* control = static_cast<platform::EmbeddedControl*>(out);
  EXPECT_FALSE(server.CanUnloadNow());
  QWidget page;
  void* window = nullptr;
  ASSERT_EQ(control->CreateControlWindow(&page, 640, 480, &window), win::S_OK);
  EXPECT_EQ(static_cast<QWidget*>(window)->size(), QSize(640, 480));
  EXPECT_EQ(static_cast<QWidget*>(window)->parentWidget(), &page);

  EXPECT_EQ(control->Invoke(1), win::DISP_E_MEMBERNOTFOUND);
  std::vector<QString> tabs;
  QSize pageSize;
  ModalWatcher watcher([&](QWidget* w) {
    if (auto* t = w->findChild<QTabWidget*>()) {
      for (int i = 0; i < t->count(); ++i) tabs.push_back(t->tabText(i));
      pageSize = t->widget(0)->size();
    }
  });
  EXPECT_EQ(control->Invoke(win::DISPID_ABOUTBOX), win::S_OK);
  EXPECT_EQ(control->DoVerb(win::OLEIVERB_PROPERTIES), win::S_OK);
  ASSERT_EQ(watcher.Seen().size(), 2u);
  EXPECT_EQ(watcher.Seen()[0], "1");  // the About dialog
  EXPECT_EQ(tabs, std::vector<QString>{"General"});
  EXPECT_EQ(pageSize, QSize(375, 93));  // 250 x 62 dialog units

  EXPECT_EQ(control->Close(), win::S_OK);
  EXPECT_EQ(control->Release(), 0u);
  EXPECT_TRUE(server.CanUnloadNow());
  EXPECT_TRUE(server.Unload());
}

TEST_F(ModuleTest, VersionResourceIsInTheFile) {
  const std::string bytes = testing_support::ReadBytes(TELVISTA_OCX);
  for (const char* line : {"FileVersion=1, 0, 0, 8\n", "ProductVersion=1, 0, 0, 8\n",
                           "FileDescription=Telvista ActiveX Control Module\n",
                           "InternalName=Telvista\n", "OriginalFilename=Telvista.OCX\n"})
    EXPECT_NE(bytes.find(line), std::string::npos) << line;
}

// The module start runs in a child process: it fails for good once it failed.
TEST_F(ModuleTest, NetworkStartFailureShowsItsMessageAndRefusesTheControl) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::InprocServer server(kInstalled);
        if (!server.Loaded()) std::exit(10);
        // The undefined-behaviour sanitizer needs descriptors the first time it checks a call
        // on the prompt service or on the application object (the module's start installs the
        // toolkit's translations): let it meet those calls before none are left.
        win::MessageBoxA(nullptr, "", "", win::MB_OK);
        platform::InstallToolkitTranslations();
        prompts.Clear();
        // No descriptor left for a socket.
        rlimit old{};
        getrlimit(RLIMIT_NOFILE, &old);
        rlimit none = old;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_NOFILE, &none);
        void* out = nullptr;
        win::HRESULT hr =
            server.GetClassObject(telvista::CLSID_TelvistaCtrl, platform::IID_ClassFactory, &out);
        setrlimit(RLIMIT_NOFILE, &old);
        if (hr == win::S_OK) std::exit(11);
        auto records = prompts.Records();
        if (records.size() != 1 || records[0].text != "初始化网络失败！" ||
            records[0].type != win::MB_OK)
          std::exit(12);
        // Sockets are back, but the module stays unusable.
        if (server.GetClassObject(telvista::CLSID_TelvistaCtrl, platform::IID_ClassFactory, &out) ==
            win::S_OK)
          std::exit(13);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
