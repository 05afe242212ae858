#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>

#include "Onboarding/AgentsStepModel.h"
#include "Onboarding/LimitsStepModel.h"
#include "Onboarding/PermissionsStepModel.h"
#include "Onboarding/SetupStatus.h"

class Preferences;

// The setup guide's root model: the current step of five (Welcome, Agents, Limits,
// Permissions, Done), the footer's buttons, the step models and the Done step's
// launch-at-login switch. The view only binds to it. Main thread only.
class SetupGuide : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the setup guide's window")
  Q_PROPERTY(int step READ step NOTIFY stepChanged)
  // Whether the view animates the change to the current step: not for a debugging jump.
  Q_PROPERTY(bool stepAnimated READ stepAnimated NOTIFY stepChanged)
  Q_PROPERTY(int stepCount READ stepCount CONSTANT)
  Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY stepChanged)
  Q_PROPERTY(bool showsBack READ showsBack NOTIFY stepChanged)
  Q_PROPERTY(bool showsSkip READ showsSkip NOTIFY stepChanged)
  Q_PROPERTY(AgentsStepModel* agents READ agents CONSTANT)
  Q_PROPERTY(LimitsStepModel* limits READ limits CONSTANT)
  Q_PROPERTY(PermissionsStepModel* permissions READ permissions CONSTANT)
  Q_PROPERTY(
      bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
  Q_PROPERTY(QVariantList features READ features CONSTANT)
  Q_PROPERTY(QVariantList tips READ tips CONSTANT)

 public:
  enum Step { welcomeStep = 0, agentsStep, limitsStep, permissionsStep, doneStep };
  Q_ENUM(Step)

  struct Services {
    SetupStatus::Sources status;
    AgentsStepModel::Actions agentActions;
    UsageTracker* tracker = nullptr;  // not owned; may be null
    Preferences* prefs = nullptr;     // not owned; the launch-at-login switch
    // Closes the window (which records that setup is complete).
    std::function<void()> finish;
    // After finishing: the primary island on the Home tab for a few seconds.
    std::function<void()> showIsland;
    // Puts a command on the clipboard.
    std::function<void(const QString&)> copy;
  };

  explicit SetupGuide(Services services, QObject* parent = nullptr);
  ~SetupGuide() override;

  int step() const { return step_; }
  bool stepAnimated() const { return stepAnimated_; }
  static int stepCount() { return 5; }
  // "Get Started" on Welcome, "Start Using Tamberlyn" on Done, "Continue" between.
  QString primaryTitle() const;
  bool showsBack() const { return step_ != welcomeStep; }
  bool showsSkip() const { return step_ > welcomeStep && step_ < doneStep; }

  AgentsStepModel* agents() { return agents_.get(); }
  LimitsStepModel* limits() { return limits_.get(); }
  PermissionsStepModel* permissions() { return permissions_.get(); }
  SetupStatus& status() { return *status_; }

  bool launchAtLogin() const { return launchAtLogin_; }
  // Registers or unregisters the login item, then shows what is really registered.
  void setLaunchAtLogin(bool enabled);

  static QVariantList features();
  static QVariantList tips();

  // Moves to that step; nothing outside 0…4.
  Q_INVOKABLE void go(int step);
  // The debugging hook's notification, "onboardingStep", with its arguments: one integer from
  // 0 to 4 shows that step at once, without the animated change; any other argument, more than
  // one, or none changes nothing.
  static constexpr char kStepNotification[] = "onboardingStep";
  void jumpTo(const QVariantList& arguments);
  Q_INVOKABLE void back() { go(step_ - 1); }
  Q_INVOKABLE void skip() { go(step_ + 1); }
  // The primary button (also Return): the next step, or on Done finishing the guide.
  Q_INVOKABLE void primary();
  Q_INVOKABLE void copyCommand(const QString& command);

  // The window came on screen or left it: the status refreshes only while shown, and the
  // launch-at-login switch reads the real registration each time it is shown.
  void setShown(bool shown);

 Q_SIGNALS:
  void stepChanged();
  void launchAtLoginChanged();

 private:
  void show(int step, bool animated);
  void readLaunchAtLogin();

  Services services_;
  std::unique_ptr<SetupStatus> status_;
  std::unique_ptr<AgentsStepModel> agents_;
  std::unique_ptr<LimitsStepModel> limits_;
  std::unique_ptr<PermissionsStepModel> permissions_;
  int step_ = welcomeStep;
  bool stepAnimated_ = true;
  bool launchAtLogin_ = false;
};
