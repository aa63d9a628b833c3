#include "app/views/PinchableScrollrect.h"

#include "engine/core/FrameLoop.h"
#include "engine/core/Input.h"
#include "engine/core/Node.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace guida {

namespace {

float clamp01(float t) { return std::clamp(t, 0.f, 1.f); }

}

void PinchableScrollrect::on_create()
{
    engine::ScrollView::on_create();
    input().set_multi_touch(true);
    _minZoom = 1;
    _maxZoom = 3;
    const std::string& name = node().name();
    if (name.find("Map") != std::string::npos)
        isMap = true;
    if (name.find("Big") != std::string::npos)
        isBig = true;
    if (name.find("giocoIndiziContainer") != std::string::npos) {
        time_to_reset = 0;
        _time_to_reset = 0;
        isBig = true;
    }
    if (isMap)
        _maxZoom = 5;
}

void PinchableScrollrect::on_update()
{
    // No call to the base: the scroll view moves its content in the UI's late step, and the
    // component's default per-frame step would take this one off the update list.
    auto& in = input();
    const float dt = float(delta_time());
    // The idle countdown follows the loop's clock, which an idle loop moves on in one frame.
    const double now = loop()->time();
    const float waited = m_updated_at < 0 ? dt : float(now - m_updated_at);
    m_updated_at = now;

    if (isBig) {
        tuches = in.touch_count();
        if (tuches > 0) {
            _time_to_reset = time_to_reset;
        } else {
            if (_currentZoom > _minZoom) {
                _time_to_reset -= waited;
                if (_time_to_reset >= 0)
                    loop()->request_frame_at(now + _time_to_reset);
                if (_time_to_reset < 0) {
                    float t = clamp01(dt * zoom_reset_speed);
                    _currentZoom = _currentZoom + (_minZoom - _currentZoom) * t;
                    if (std::fabs(_currentZoom - _minZoom) < 0.02f)
                        _currentZoom = _minZoom;
                }
            }
            if (in.primary_button() || in.scroll_delta().y != 0)
                _time_to_reset = time_to_reset;
        }
    }

    if (in.touch_count() == 2) {
        if (!_isPinching) {
            _isPinching = true;
            OnPinchStart();
        }
        OnPinch();
    } else {
        _isPinching = false;
        if (in.touch_count() == 0)
            blockPan = false;
    }

    float w = in.wheel();
    if (std::fabs(w) > std::numeric_limits<float>::denorm_min()) {
        _currentZoom = std::clamp(_currentZoom * (1 + w * _mouseWheelSensitivity), _minZoom, _maxZoom);
        if (engine::Node* c = content()) {
            _startPinchCenterPosition = c->screen_to_local(in.pointer_position());
            place_pivot(_startPinchCenterPosition);
        }
    }

    if (engine::Node* c = content()) {
        engine::Vec3 s = c->scale();
        if (std::fabs(s.x - _currentZoom) > 0.001f) {
            float t = clamp01(_zoomLerpSpeed * dt);
            c->set_scale(engine::Vec3 { s.x + (_currentZoom - s.x) * t, s.y + (_currentZoom - s.y) * t,
                s.z + (_currentZoom - s.z) * t });
        }
    }
}

void PinchableScrollrect::OnPinchStart()
{
    auto& in = input();
    if (in.touch_count() < 2)
        return;
    engine::Vec2 p0 = in.touch(0).position;
    engine::Vec2 p1 = in.touch(1).position;
    engine::Node* c = content();
    float scale = c ? c->scale().x : 1;
    _startPinchDist = Distance(p0, p1) * scale;
    _startPinchZoom = _currentZoom;
    if (c) {
        _startPinchCenterPosition = c->screen_to_local((p0 + p1) * 0.5f);
        place_pivot(_startPinchCenterPosition);
    }
    blockPan = true;
}

void PinchableScrollrect::OnPinch()
{
    auto& in = input();
    if (in.touch_count() < 2)
        return;
    // Fingers that went down on one point give nothing to measure the spread against.
    if (!(_startPinchDist > 0) || !std::isfinite(_startPinchDist))
        return;
    engine::Node* c = content();
    float scale = c ? c->scale().x : 1;
    float d = Distance(in.touch(0).position, in.touch(1).position) * scale;
    _currentZoom = std::clamp(_startPinchZoom * d / _startPinchDist, _minZoom, _maxZoom);
}

float PinchableScrollrect::Distance(engine::Vec2 pos1, engine::Vec2 pos2) const
{
    engine::Node* c = content();
    if (!c)
        return 0;
    return (c->screen_to_local(pos1) - c->screen_to_local(pos2)).length();
}

void PinchableScrollrect::place_pivot(engine::Vec2 centre)
{
    engine::Node* c = content();
    if (!c)
        return;
    engine::Vec2 size = c->size();
    engine::Vec2 pivot = c->pivot();
    // An axis without extent has no point to move the pivot to.
    if (size.x != 0)
        pivot.x = (pivot.x * size.x + centre.x) / size.x;
    if (size.y != 0)
        pivot.y = (pivot.y * size.y + centre.y) / size.y;
    SetPivot(c, pivot);
}

void PinchableScrollrect::SetPivot(engine::Node* rect, engine::Vec2 pivot)
{
    if (!rect)
        return;
    engine::Vec2 size = rect->size();
    engine::Vec2 d = rect->pivot() - pivot;
    float s = rect->scale().x;
    // The local position is the pivot's place in the parent; keep it across the pivot change
    // (with stretched anchors the engine would move it), then shift by the pivot's travel.
    engine::Vec2 before = rect->local_position();
    rect->set_pivot(pivot);
    rect->set_local_position(before - engine::Vec2 { d.x * size.x * s, d.y * size.y * s });
}

void PinchableScrollrect::set_content_anchored_position(engine::Vec2 position)
{
    if (_isPinching || blockPan)
        return;
    engine::ScrollView::set_content_anchored_position(position);
}

}
