#pragma once
#include <QWidget>

#include <cstdint>
#include <memory>

#include "visualisation/engine/EngineDevice.h"

namespace visualisation::engine {

// The panel a 3D view draws in: a native window of its own (its siblings and
// ancestors stay non-native) that the engine device draws into; Qt paints
// nothing there and delivers the input as usual.
class EngineWidget : public QWidget {
    Q_OBJECT
public:
    explicit EngineWidget(QWidget* parent = nullptr);
    ~EngineWidget() override;

    // Creates the device in this widget's window with the driver of the
    // environment; false when the engine cannot make it.
    bool createDevice();
    bool createDevice(EngineDriver driver);
    void closeDevice();
    // The window a device of the driver draws into (0 for the null driver,
    // which needs none), made to exist on the X server; false when there is
    // no X window (the offscreen platform).
    bool windowFor(EngineDriver driver, std::uintptr_t& window);
    EngineDevice* engine() const { return device_.get(); }

    QPaintEngine* paintEngine() const override { return nullptr; }

signals:
    // Qt asked for the panel to be drawn.
    void frameRequested();
    void resized(int width, int height);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<EngineDevice> device_;
};

} // namespace visualisation::engine
