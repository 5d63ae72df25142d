// The configuration program's main window: profiles, the six G-keys of a
// mode, lighting and switches, save and write to keyboard, and the agent's
// live notices. Its procedure only routes; edits are config_model's.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "shipped/config/win_ui.h"
#include "shipped/profile_formats/configuration.h"

class MainWindow {
  public:
    static bool Register();
    // The window, shown; null when it could not be made.
    static HWND Open(int show);

  private:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

    void Create();
    void Layout();
    void LoadStored();  // read, then shown
    void ReadStored();
    void ShowStored();
    void FillProfiles();
    void FillKeys();
    void FillProfileDetails();
    void FillLighting();
    void ShowStatus();
    void ShowBacklight();

    void Command(int id, int code);
    void ProfileCommand(int id);
    void StoreLighting();
    void EditKey();
    bool Save();
    void WriteToKeyboard();
    void ImportOrExport(bool import);
    bool ConfirmClose();
    void DeviceEvent(std::uint32_t code);
    void Changed();
    void Refuse(const std::string& why);

    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
    std::uint32_t Profile() const;

    HWND hwnd_ = nullptr;
    UINT dpi_ = 96;
    std::optional<POINT> suggestedSize_;  // while a DPI change resizes the window
    win_ui::Font font_;
    win_ui::FocusMemory focus_;
    profile_formats::Configuration config_;
    std::uint32_t mode_ = 0;
    bool dirty_ = false;
    bool filling_ = false;
    bool agentRunning_ = false;
    int devicePresent_ = -1;  // unknown until the agent says or the store is read
    std::optional<std::uint32_t> backlight_;
    std::array<bool, 6> pressed_{};
    std::array<bool, 6> playing_{};
    std::wstring notice_;
};
