// A scroll view whose content also zooms: two fingers or the mouse wheel scale the content
// around the point under them, one finger pans as in any scroll view. The map view of the card
// screen holds one. Its node's name picks the variant: "Map" allows a larger zoom, "Big" and
// "giocoIndiziContainer" glide back to the unzoomed view after a while without input.
#pragma once

#include "engine/core/Math.h"
#include "engine/ui/ScrollView.h"

namespace engine {
class Node;
}

namespace guida {

class PinchableScrollrect : public engine::ScrollView {
public:
    // Tuning that the screen layout may change; isMap and isBig may be switched on there too.
    float time_to_reset { 20 };
    float _time_to_reset { 0 };
    int tuches { 0 };
    float zoom_reset_speed { 5 };
    float _minZoom { 1 };
    float _maxZoom { 3 };
    float _zoomLerpSpeed { 10 };
    float _currentZoom { 1 };
    bool _isPinching { false };
    float _startPinchDist { 0 };
    float _startPinchZoom { 0 };
    // The pinch or wheel centre in the content's own coordinates.
    engine::Vec2 _startPinchCenterPosition;
    engine::Vec2 _startPinchScreenPosition;
    float _mouseWheelSensitivity { 1 };
    // Panning is suspended from the start of a pinch until no finger touches the screen.
    bool blockPan { false };
    bool isMap { false };
    bool isBig { false };

    // The zoom limits and the target zoom that the content's scale follows.
    float MinZoom() const { return _minZoom; }
    void set_MinZoom(float z) { _minZoom = z; }
    float MaxZoom() const { return _maxZoom; }
    void set_MaxZoom(float z) { _maxZoom = z; }
    float CurrentZoom() const { return _currentZoom; }
    void set_CurrentZoom(float z) { _currentZoom = z; }

    // Ends the idle countdown: with isBig the zoom starts gliding back on the next frame
    // without input.
    void ResetZoom() { _time_to_reset = 0; }

    // Moves the rectangle's pivot without moving the rectangle on the screen. A null rectangle
    // is left alone.
    static void SetPivot(engine::Node* rect, engine::Vec2 pivot);

    // The distance of two screen points in the content's own coordinates (0 without content).
    float Distance(engine::Vec2 pos1, engine::Vec2 pos2) const;

    // The two halves of the pinch, run by the per-frame step while exactly two fingers touch.
    // A pinch that starts with both fingers on one point has no distance to compare with: it
    // keeps the zoom it started with.
    void OnPinchStart();
    void OnPinch();

protected:
    void on_create() override;
    void on_enable() override { m_updated_at = -1; }
    // Zoom only; the scroll view's own movement (drag, inertia, spring back) runs in the UI's
    // late step as for any scroll view.
    void on_update() override;
    // The wheel zooms (in on_update); it does not also pan the map.
    void on_scroll(engine::Vec2) override { }
    // Ignores the scroll view's moves while a pinch holds the content.
    void set_content_anchored_position(engine::Vec2 position) override;

private:
    // Puts the content's pivot on a point of its own coordinates (_startPinchCenterPosition).
    void place_pivot(engine::Vec2 centre);

    // The loop's time at the last per-frame step (below 0: none since it was enabled).
    double m_updated_at { -1 };
};

}
