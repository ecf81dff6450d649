/*
 * Generates a .glb for each .json description in a folder and rewrites only those whose bytes
 * changed. Each description is parsed, checked, generated in memory and compared with the file on
 * disk before anything is written. The first failure throws and ends the run, leaving the files
 * already written in place.
 */
#include "app/models/model_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/models/model_generator.h"

namespace models {

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes beside the target and then renames, so a failed write leaves the old model untouched.
void write_atomically(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + temporary.string());
    }
    // The block above has closed the stream by now; some platforms refuse to rename an open file.
    fs::rename(temporary, file);
}

}  // namespace

GenerationReport generate_model_files(const std::string& descriptions, const std::string& output) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(descriptions))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    // Directory order is unspecified; sorting fixes the order of work, of the report and of which
    // error comes first.
    std::sort(files.begin(), files.end());
    fs::create_directories(output);
    GenerationReport report;
    for (const fs::path& file : files) {
        std::ifstream in(file);
        engine::Json data;
        try {
            data = engine::Json::parse(in);
        } catch (const engine::Json::exception& e) {
            throw std::runtime_error(file.string() + ": malformed JSON (" + e.what() + ")");
        }
        const ModelDescription description = ModelDescription::from_json(data, file.string());
        // Tying the name to the file keeps two descriptions from claiming the same output.
        if (description.name != file.stem().string())
            throw std::runtime_error(file.string() + ".name: \"" + description.name + "\" differs from the file name");
        const std::vector<std::uint8_t> bytes = generate_glb(description);
        const fs::path target = fs::path(output) / (description.name + ".glb");
        // Depends on generation being repeatable: equal bytes leave the file and its timestamp
        // alone.
        if (fs::exists(target) && read_bytes(target) == bytes) {
            report.current.push_back(target.string());
            continue;
        }
        write_atomically(target, bytes);
        report.written.push_back(target.string());
    }
    return report;
}

}  // namespace models
