/*
 * Builds the application's logger. It creates the private log folder, opens the size-limited log
 * file, then attaches up to three outputs: the console stream, an event sent to the windows, and
 * the file. A null console or shell simply leaves that output out, and the caller installs the
 * returned logger.
 */
#include "app/logging_setup.h"

#include <nlohmann/json.hpp>

#include "commands/app.h"
#include "log/log_file.h"
#include "shell/app_dirs.h"

namespace pelliquart {

std::filesystem::path log_file_path(const std::filesystem::path& log_dir) {
    return log_dir / (std::string(product_name) + ".log");
}

// The folder is made first because the file lives in it. Either failure returns its message, and
// no logger is built.
std::expected<std::shared_ptr<logging::Logger>, std::string> configure_logging(LoggingOptions options) {
    auto created = shell::make_private_directory(options.log_dir);
    if (!created) return std::unexpected(created.error());
    auto file = logging::LogFile::open(log_file_path(options.log_dir), options.log_file_limit);
    if (!file) return std::unexpected(file.error());

    auto logger = std::make_shared<logging::Logger>(std::move(options.clock));
    if (options.console != nullptr) {
        logger->add_output([console = options.console](const logging::LogRecord& record) {
            std::fwrite(record.line.data(), 1, record.line.size(), console);
            std::fputc('\n', console);
            // Flushing after every line keeps the console current even if the process ends
            // abruptly.
            std::fflush(console);
        });
    }
    if (options.shell != nullptr) {
        logger->add_output([shell = options.shell](const logging::LogRecord& record) {
            const nlohmann::json payload = {{"level", logging::level_name(record.level)},
                                            {"message", record.line}};
            // No page listens; a failed emit must not stop the file output.
            (void)shell->emit(log_event_name,
                              payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        });
    }
    logger->add_output(
        [file = std::move(*file)](const logging::LogRecord& record) { file->append_line(record.line); });
    return logger;
}

}  // namespace pelliquart
