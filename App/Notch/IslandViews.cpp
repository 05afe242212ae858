#include "Notch/IslandViews.h"

#include "Agents/ViewModels/AgentsTabModel.h"
#include "AppModel.h"
#include "Notch/ClosedIslandPresenter.h"
#include "Notch/NotchViewModel.h"
#include "Notch/OpenIslandPresenter.h"
#include "Runtime/Clock.h"
#include "Settings/Preferences.h"

IslandViews::IslandViews(NotchViewModel& model, Sources sources, QObject* parent)
    : QObject(parent), model_(model), app_(sources.app), openTab_(std::move(sources.openTab)) {
  closed_ = new ClosedIslandPresenter(Clock::system(), this);
  if (app_) closed_->setModel(app_);
  if (sources.store) closed_->setStore(sources.store);

  OpenIslandPresenter::Sources openSources;
  openSources.agents = sources.store;
  openSources.prefs = app_ ? &app_->prefs() : nullptr;
  open_ = new OpenIslandPresenter(openSources, this);
  open_->follow(&model_);
  if (sources.closeIsland) open_->setOnCloseIsland(sources.closeIsland);

  agents_ = new AgentsTabModel(sources.store, sources.tracker, this);
  if (sources.closeIsland) agents_->setCloseIsland(sources.closeIsland);
  if (sources.closeAutomaticallyOpened) {
    agents_->setCloseAutomaticallyOpened(sources.closeAutomaticallyOpened);
  }

  if (app_) widgets_ = WidgetPagerModel::forApp(*app_, this);

  followModel();
  if (app_) {
    connect(&app_->prefs(), &Preferences::islandStyleChanged, this, &IslandViews::updateGlass);
  }
  updateGlass();
}

IslandViews::~IslandViews() = default;

void IslandViews::followModel() {
  auto sync = [this] {
    closed_->setNotchSize(model_.notchSize());
    closed_->setHovering(model_.isHovering());
    closed_->setOpen(model_.isOpen());
  };
  connect(&model_, &NotchViewModel::notchSizeChanged, this, sync);
  connect(&model_, &NotchViewModel::isHoveringChanged, this, sync);
  connect(&model_, &NotchViewModel::isOpenChanged, this, [this, sync] {
    sync();
    writeBack();
  });
  sync();

  connect(closed_, &ClosedIslandPresenter::closedSizeChanged, this, &IslandViews::writeBack);
  connect(closed_, &ClosedIslandPresenter::bubblesChanged, this, &IslandViews::writeBack);
  connect(closed_, &ClosedIslandPresenter::primaryTabChanged, this, &IslandViews::writeBack);
  writeBack();
}

void IslandViews::writeBack() {
  // The controller's hit areas and the tab a click opens come from what the closed island
  // draws; an open island has no bubbles.
  model_.setClosedSize(closed_->closedSize());
  model_.setSecondaries(model_.isOpen() ? QStringList() : closed_->bubbles());
  model_.setPrimaryTab(notchTabFromRaw(closed_->primaryTab().toStdString()));
}

void IslandViews::openTab(const QString& tab) {
  const auto chosen = notchTabFromRaw(tab.toStdString());
  if (chosen && openTab_) openTab_(*chosen);
}

void IslandViews::updateGlass() {
  const bool glass = app_ && app_->prefs().islandStyle() == Preferences::IslandStyle::glass;
  if (glass == glass_) return;
  glass_ = glass;
  Q_EMIT glassChanged();
}
