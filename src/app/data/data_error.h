#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace app {

/// Where in the data a problem is; empty parts are unknown or do not apply.
struct DataPlace {
    std::string file;
    int line = 0;
    std::string object;
    std::string component;
    std::string field;

    [[nodiscard]] static DataPlace in_file(std::string file) {
        DataPlace p;
        p.file = std::move(file);
        return p;
    }
    /// "file:line: object "path", component Type, field "name"".
    [[nodiscard]] std::string describe() const;
};

struct DataProblem {
    DataPlace place;
    std::string message;
    [[nodiscard]] std::string text() const { return place.describe() + ": " + message; }
};

/// Scene data that cannot be used. Holds every problem found, not only the first.
class DataError : public std::runtime_error {
public:
    explicit DataError(std::vector<DataProblem> problems);
    [[nodiscard]] const std::vector<DataProblem>& problems() const { return problems_; }

private:
    std::vector<DataProblem> problems_;
};

}  // namespace app
