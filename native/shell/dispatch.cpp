/*
 * Finds a command by name and runs it so that a failure becomes a reply. invoke_dispatch looks the
 * row up, and dispatch_row picks one of three paths: a sync row runs on the calling thread, a row
 * with a task runs as a coroutine on the worker pool, and the rest are posted there as plain
 * handlers.
 */
#include "native/shell/dispatch.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <cstdio>
#include <exception>

#include "native/common/pools.hpp"
#include "native/app/command_table.hpp"

namespace velmora {
namespace {

// A handler that throws is a bug; the page still gets exactly one reply.
CommandReply run_guarded(const CommandRow& row, App& app, const json& args) {
    try {
        auto read = read_command_args(row, args);
        if (!read) return reply_error(std::move(read).error());
        return row.handler(app, std::move(*read));
    } catch (...) {
        return reply_error("command `" + std::string(row.name) + "` failed: " + describe_exception(std::current_exception()));
    }
}

// The coroutine outlives the dispatch_row call that starts it, so it owns its copy of the
// arguments, while the row and the app are only pointed to and must stay alive.
Task<CommandReply> run_task_guarded(const CommandRow* row, App* app, json args) {
    auto read = read_command_args(*row, args);
    if (!read) co_return reply_error(std::move(read).error());
    try {
        co_return co_await row->task(*app, std::move(*read));
    } catch (...) {
        co_return reply_error("command `" + std::string(row->name) + "` failed: " + describe_exception(std::current_exception()));
    }
}

}  // namespace

std::span<const CommandRow> command_table() {
    // Built once, on the first call. The vector is not changed afterwards, so pointers from
    // find_command stay valid for the tasks that hold them.
    static const std::vector<CommandRow> table = build_command_table();
    return table;
}

const CommandRow* find_command(std::string_view name) {
    for (const auto& row : command_table())
        if (row.name == name) return &row;
    return nullptr;
}

void dispatch_row(const CommandRow& row, App& app, const json& args, Responder respond) {
    if (row.kind == CommandKind::Sync) {
        respond(run_guarded(row, app, args));
        return;
    }
    if (row.task) {
        boost::asio::co_spawn(
            worker_pool(), run_task_guarded(&row, &app, args),
            [&row, respond = std::move(respond)](std::exception_ptr error, CommandReply reply) {
                // Catches what run_task_guarded does not, such as an exception while the arguments
                // are read; `reply` holds no command result then.
                if (error) reply = reply_error("command `" + std::string(row.name) + "` failed: " + describe_exception(error));
                respond(std::move(reply));
            });
        return;
    }
    boost::asio::post(worker_pool(),
                      [&row, &app, args, respond = std::move(respond)]() mutable { respond(run_guarded(row, app, args)); });
}

bool invoke_dispatch(App& app, std::string_view name, const json& args, Responder respond) {
    const CommandRow* row = find_command(name);
    if (!row) return false;
    dispatch_row(*row, app, args, std::move(respond));
    return true;
}

std::string unknown_command_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

}  // namespace velmora
