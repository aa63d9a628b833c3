// Two small services of the app: a linear rescaling between ranges, and a routine that copies
// named files of the app package's content folder into the data folder's "Files" folder, where
// ordinary file access reaches them. Static; callers start the routine on their own component.
#pragma once

#include "engine/core/Routine.h"

#include <string>
#include <vector>

namespace ZB {

class ZB_Utility {
public:
    // XX mapped from X11..X12 onto X21..X22 in single precision, in the order: both
    // differences, the division, the third difference, the product, the sum. No clamping.
    static float rescale(float X11, float X12, float XX, float X21, float X22);

    // Copies each name, in order, from the package's content folder to <data>/Files/<name>:
    // a file already there is kept unless _override is set. A name with "/" or ".." is refused,
    // a source that cannot be loaded writes nothing; both log an error line. Ends one frame
    // after the last name.
    static engine::Routine<> IE_PrepareLocalFiles(std::vector<std::string> toBeCopyed, bool _override);

    // The app package's content folder (absolute). Default: <executable's folder>/../share/guida/content.
    static void set_package_folder(std::string path);
    static std::string package_folder();
    // The address a package file is loaded from: "file://" + the content folder + "/" + name.
    static std::string package_url(const std::string& name);
};

}
