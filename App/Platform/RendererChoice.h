#pragma once

#include <QString>
#include <functional>

// Which scene-graph backend the windows draw with. Qt Quick picks OpenGL by default; where
// OpenGL is a CPU rasteriser (Mesa's llvmpipe, softpipe or swrast on a machine without a GPU
// driver), Qt Quick's own software renderer draws this small overlay at a fraction of the cost
// and without loading the rasteriser at all.
namespace RendererChoice {

enum class Backend {
  qtDefault,  // leave the choice to Qt (the environment's, or OpenGL)
  software,   // QSGRendererInterface::Software
};

struct Decision {
  Backend backend = Backend::qtDefault;
  QString reason;  // one line for the log
};

// What the decision looks at. `glRenderer` is asked only when nothing else decides; it gives
// OpenGL's GL_RENDERER string, empty when no context could be made.
struct Facts {
  QString quickBackend;  // QT_QUICK_BACKEND
  QString rhiBackend;    // QSG_RHI_BACKEND
  bool hasGpuDevice = true;
  std::function<QString()> glRenderer;
};

// True for the renderer strings of CPU rasterisers, in any case.
bool isSoftwareRasterizer(const QString& glRenderer);

// A backend named in the environment always wins, so users and tests can force either (a
// QSG_RHI_BACKEND value that Qt does not take names none: Qt ignores it); then a machine
// without a GPU device or without OpenGL, or with a CPU rasteriser, gets the software renderer;
// a real GPU keeps Qt's default.
Decision decide(const Facts& facts);

// Looks at this machine (the environment, /dev/dri and /dev/nvidia*, and, only when a GPU
// device exists, a throwaway offscreen OpenGL context), applies the decision and logs it once.
// Call on the main thread after the application object exists and before the first window.
Decision applyToThisMachine();

}  // namespace RendererChoice
