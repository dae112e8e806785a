#pragma once
// The recognisers of detect.cpp, one per format, for the table of the input
// formats (input_formats.cpp) to name.
#include "formats/input_formats.h"

namespace migrastat::formats {

bool recognisesVcf(const DetectionInput& input);
bool recognisesGenepop(const DetectionInput& input);
bool recognisesNative(const DetectionInput& input);
bool recognisesGenalex(const DetectionInput& input);
bool recognisesStructure(const DetectionInput& input);

}  // namespace migrastat::formats
