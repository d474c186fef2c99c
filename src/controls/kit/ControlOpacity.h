#pragma once
// Opacity of a control as the panels animate it (0..1, kept as the widget property "opacity"), and
// the absolute opacity it is drawn with: its own times every ancestor's, and 0.6 of that while
// disabled, as a disabled control is drawn dimmed.
class QWidget;

float ControlOpacity(const QWidget* w);
// Stores the opacity and repaints the control with its children.
void SetControlOpacity(QWidget* w, float opacity);
float AbsoluteOpacity(const QWidget* w);
// Interpolation a + (b - a) t.
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
