// hyphen_pack DIC OUT: reads a pattern dictionary with libhyphen and writes its automaton in the
// packed form (engine/ui/HyphenPack.h), for a build that must not build it at run time.
#include "engine/ui/HyphenPack.h"

#include <hyphen.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: hyphen_pack DIC OUT\n";
        return 2;
    }
    HyphenDict* dict = hnj_hyphen_load(argv[1]);
    if (!dict) {
        std::cerr << "hyphen_pack: cannot read " << argv[1] << '\n';
        return 1;
    }
    auto packed = engine::pack_hyphen_dictionary(*dict);
    hnj_hyphen_free(dict);
    if (!packed) {
        std::cerr << "hyphen_pack: " << argv[1] << ": " << packed.error() << '\n';
        return 1;
    }
    // Written beside and renamed over, so a build cut short leaves no half a file behind.
    const std::string temporary = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(packed->data(), std::streamsize(packed->size()));
        if (!out.flush()) {
            std::cerr << "hyphen_pack: cannot write " << temporary << '\n';
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
        std::cerr << "hyphen_pack: cannot rename " << temporary << '\n';
        return 1;
    }
    return 0;
}
