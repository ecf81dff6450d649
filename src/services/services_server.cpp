/*
 * Serves a configuration file, pictures and an analytics collector over HTTP on the loopback
 * address. Construction reads the ids of events already in the events file and then installs the
 * routes; bind must succeed before run, which blocks until stop is called. Posted batches are
 * checked line by line, and events with new ids are appended to that same file, so duplicates are
 * recognised across restarts. One mutex guards the ids and counters that the handlers share.
 */
#include "services/services_server.h"

#include <fstream>
#include <sstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace services {

namespace {

// Applied as the payload limit of the whole server; the HTTP library refuses larger request bodies
// before a handler sees them.
constexpr std::size_t kMaxBatchBytes = 1024 * 1024;

// Accepts letters, digits, '.', '_' and '-' with no leading dot, so "dino_1.png" passes while
// "..", ".hidden" and names with a slash or backslash do not. The cast is needed because isalnum
// is undefined for negative char values.
bool safe_image_name(const std::string& name) {
    if (name.empty() || name.front() == '.') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

// The comparison is case-sensitive: "a.png" is image/png, but "a.PNG" is sent as plain bytes.
const char* image_type(const std::string& name) {
    const auto ends = [&](const char* ext) {
        const std::string e(ext);
        return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
    };
    if (ends(".png")) return "image/png";
    if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
    return "application/octet-stream";
}

// Returns false only when the file cannot be opened; an empty file gives true and an empty string.
bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

}  // namespace

struct ServicesServer::Http {
    httplib::Server server;
};

ServicesServer::ServicesServer(ServerConfig config) : config_(std::move(config)), http_(std::make_unique<Http>()) {
    load_seen_ids();
    install_routes();
}

ServicesServer::~ServicesServer() { stop(); }

// Rebuilds the ids and the stored count from the events file, one JSON object per line. Parsing
// with exceptions off turns a damaged line into a value that is no object, so it is skipped; a
// file that does not exist yet leaves both empty.
void ServicesServer::load_seen_ids() {
    std::ifstream in(config_.events_file);
    std::string line;
    while (std::getline(in, line)) {
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_object() && event.contains("id") && event["id"].is_string()) {
            seen_.insert(event["id"].get<std::string>());
            ++stored_;
        }
    }
}

void ServicesServer::install_routes() {
    httplib::Server& s = http_->server;
    s.set_payload_max_length(kMaxBatchBytes);
    // The file is read again for each request, so an edit is served without a restart.
    s.Get("/config", [this](const httplib::Request&, httplib::Response& res) {
        std::string body;
        if (!read_file(config_.config_file, body)) {
            res.status = 500;
            res.set_content("cannot read " + config_.config_file + "\n", "text/plain");
            return;
        }
        res.set_content(body, "application/json");
    });
    s.Post("/analytics", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(take_batch(req.body), "application/json");
    });
    s.Get("/analytics/stats", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        // The first three counts start at zero with the process, while stored_ also includes the
        // events found in the file at start.
        const nlohmann::json stats{{"accepted", counts_.accepted},
                                   {"duplicates", counts_.duplicates},
                                   {"rejected", counts_.rejected},
                                   {"stored", stored_}};
        res.set_content(stats.dump(), "application/json");
    });
    s.Get(R"(/images/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        std::string body;
        // The order matters: an unset directory or a refused name ends the test before a path is
        // built and read.
        if (config_.images_dir.empty() || !safe_image_name(name) || !read_file(config_.images_dir + "/" + name, body)) {
            res.status = 404;
            return;
        }
        res.set_content(body, image_type(name));
    });
}

// Takes one JSON object per line and answers with the counts of this batch alone. Lines with ids
// a, a and one without an id give accepted 1, duplicates 1, rejected 1. The lock spans the check
// and the append, so two batches at once cannot both accept an id or mix their lines.
std::string ServicesServer::take_batch(const std::string& body) {
    EventCounts batch;
    std::string kept;
    std::lock_guard lock(mutex_);
    std::istringstream lines(body);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
        if (!event.is_object() || !event.contains("id") || !event["id"].is_string()) {
            ++batch.rejected;
            continue;
        }
        if (!seen_.insert(event["id"].get<std::string>()).second) {
            ++batch.duplicates;
            continue;
        }
        // dump() without an indent writes no line breaks, which keeps one event per line as
        // load_seen_ids expects.
        kept += event.dump() + '\n';
        ++batch.accepted;
    }
    if (!kept.empty()) {
        std::ofstream out(config_.events_file, std::ios::app | std::ios::binary);
        out << kept;
        out.flush();
    }
    stored_ += batch.accepted;
    counts_.accepted += batch.accepted;
    counts_.duplicates += batch.duplicates;
    counts_.rejected += batch.rejected;
    return nlohmann::json{{"accepted", batch.accepted}, {"duplicates", batch.duplicates}, {"rejected", batch.rejected}}
        .dump();
}

bool ServicesServer::bind(int port, std::string& error) {
    httplib::Server& s = http_->server;
    // Port 0 lets the system choose, and port_ then holds the chosen number; a failure of either
    // call leaves it at -1.
    port_ = port == 0 ? s.bind_to_any_port("127.0.0.1") : (s.bind_to_port("127.0.0.1", port) ? port : -1);
    if (port_ <= 0) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port);
        return false;
    }
    return true;
}

void ServicesServer::run() { http_->server.listen_after_bind(); }

void ServicesServer::stop() { http_->server.stop(); }

EventCounts ServicesServer::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

}  // namespace services
