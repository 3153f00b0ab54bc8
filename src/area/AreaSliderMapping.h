#pragma once

class AreaFunction;

// The mapping between the position of an area slider and the tract shape. A profile value is an
// inverse diameter 1/d; raised to the area power p it is the impedance the model gives that
// section. The slider is linear in the reciprocal of that impedance, position = range - 1/(v s)
// with v = (1/d)^p and the scale s chosen so that the vowel table's extremes span the range:
// wide sections (low impedance) sit near the top, constrictions towards the bottom. The model
// uses the same mapping when it moves the sliders during a vowel glide.
namespace AreaSliderMapping {

// s = |(1/maxArea)^p - (1/minArea)^p| / range; 0 when the extremes give no usable scale (a
// missing vowel table), which leaves the sliders at the top and makes them inert.
float sliderScale(float maxArea, float minArea, float areaPower, int sliderRange);

// The powered profile value at the fractional point x of a shape, interpolated between the
// neighbouring points; points outside the profile read as 0.
double poweredValueAt(const AreaFunction& shape, float x, float areaPower);

// The slider position that shows a powered profile value, clamped to 0 .. range - 1.
int positionFor(double poweredValue, float sliderScale, int sliderRange);

// The profile value a slider position stands for: (1 / ((range - position) s))^(1/p). Returns 0
// when there is no usable scale; the caller then leaves the shape alone.
float valueFor(int position, float sliderScale, float areaPower, int sliderRange);

}  // namespace AreaSliderMapping
