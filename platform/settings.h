// The user's settings: what the program keeps between runs, in the settings
// of organisation "Cantolux" (on Linux ~/.config/Cantolux.conf). This is the
// one place that opens them; the keys below are what the file holds.
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QSettings>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class UserSettings {
  public:
    static constexpr const char* kVolume = "Som/volume";
    static constexpr const char* kTapDelay = "Tempo/atraso_toque";
    static constexpr const char* kSnapToVoice = "Tempo/encaixar_voz";
    static constexpr const char* kLyricsViewGeometry = "LyricsView/geometry";
    // The main window's place and which satellites were open.
    static constexpr const char* kWindowsGroup = "Janelas";
    static constexpr const char* kWindowPosition = "posicao";
    static constexpr const char* kListShown = "lista";
    static constexpr const char* kTagShown = "tag";
    static constexpr const char* kEditorShown = "editor";
    // The online lyrics: the server's address (empty: the default one) and
    // the switch that turns every online function off. The command-line
    // tool reads the same keys.
    static constexpr const char* kOnlineServer = "Online/server";
    static constexpr const char* kOnlineDisabled = "Online/disabled";
    // The recent files, "H0", "H1", ... in order.
    static constexpr const char* kRecentGroup = "ListaMP3";

    UserSettings();

    // 0 to 100 %, full when never set.
    int volume() const;
    void setVolume(int percent);
    int64_t tapDelay() const;
    void setTapDelay(int64_t ms);
    bool snapToVoice() const;
    void setSnapToVoice(bool on);
    // Empty when the view was never placed.
    QByteArray lyricsViewGeometry() const;
    void setLyricsViewGeometry(const QByteArray& geometry);

    std::string onlineServer() const;
    void setOnlineServer(const std::string& address);
    bool onlineDisabled() const;
    void setOnlineDisabled(bool off);

    struct Windows {
        std::optional<QPoint> position;
        bool list = false, tag = false, editor = false;
    };
    Windows windows();
    void setWindows(const Windows& w);

    std::vector<std::string> recentFiles(size_t max);
    // Replaces the whole list, written to the disk at once.
    void setRecentFiles(const std::vector<std::string>& entries);

  private:
    QSettings m_settings;
};
