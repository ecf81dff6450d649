// Builds the game's models: every data/models/<name>.json into data/assets/models/<name>.glb.
#include <exception>
#include <iostream>

#include "app/models/model_files.h"

// Hands both folder arguments to generate_model_files and prints what it reports. Exits with 2 on
// a wrong argument count and 1 on an exception, in which case files written before it are not
// listed.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: dinohunt-models <descriptions folder> <models folder>\n";
        return 2;
    }
    try {
        const models::GenerationReport report = models::generate_model_files(argv[1], argv[2]);
        for (const std::string& file : report.written) std::cout << "models: wrote " << file << "\n";
        std::cout << "models: " << report.written.size() << " written, " << report.current.size() << " up to date\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "models: " << e.what() << "\n";
        return 1;
    }
}
