#pragma once

class AgentStore;
class NowPlayingService;
class QQmlEngine;
class ShelfStore;
class UsageTracker;

// The composition root: the one place where the running application chooses and makes its
// real objects. DesktopServices.cpp makes the model's services (one line each; a service not
// made there stays the model's null implementation) and defines the accessors of the running
// application's single objects: AppModel::shared(), SettingsServices::application(),
// SettingsWindowController::shared() and OnboardingWindowController::shared(). Only the top
// of the application (the delegate, the status item) uses it; everything below is handed
// what it needs.
//
// Everything here is made on first use and kept for the life of the process. Main thread only.
namespace DesktopServices {

// The one QML engine every window of the application draws in (the islands, the settings,
// the setup guide), prepared with the views' module and the artwork images. The windows
// share the tokens, marks and glyphs and their compiled types.
QQmlEngine& engine();

// The concrete services behind the running model's ports, for the views that draw from them
// directly. Each makes AppModel::shared() first.
AgentStore& store();
UsageTracker& tracker();
NowPlayingService& nowPlaying();
ShelfStore& shelf();

}  // namespace DesktopServices
