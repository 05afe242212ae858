#pragma once

#include <QObject>
#include <memory>

class XcbConnection;

// Tells when the desktop shows another workspace, as the window manager announces it on the
// X root window (_NET_CURRENT_DESKTOP). Silent off X11 and under window managers that do not
// announce workspaces. Main thread only.
class WorkspaceWatch : public QObject {
  Q_OBJECT

 public:
  // Watches the application's display when Qt runs on xcb.
  explicit WorkspaceWatch(QObject* parent = nullptr);
  ~WorkspaceWatch() override;

 Q_SIGNALS:
  void switched();

 private:
  long currentWorkspace() const;

  std::unique_ptr<XcbConnection> connection_;
  uint32_t atom_ = 0;
  long current_ = -1;
};
