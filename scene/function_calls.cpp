#include "scene/function_calls.h"

#include "scene/formula_names.h"

namespace {

// The names in `body` that are followed by '(' (blanks between allowed),
// outside comments.
NameSet called_names(const std::string& body) {
    NameSet names;
    size_t i = 0;
    while (i < body.size()) {
        const char c = body[i];
        if (c == ';') {
            i = body.find('\n', i);
            if (i == std::string::npos) break;
        } else if (is_name_start(c)) {
            const size_t start = i;
            while (i < body.size() && is_name_char(body[i])) ++i;
            if (is_called_name(body, i)) names.insert(body.substr(start, i - start));
            continue;
        }
        ++i;
    }
    return names;
}

// One node per distinct function name: functions that share a name count as
// one, whose calls are those of all of them.
struct CallGraph {
    std::vector<std::string> names;        // as the first function of the name writes it
    std::vector<std::vector<size_t>> calls;  // per node, the nodes it calls
};

CallGraph build_call_graph(const std::vector<UserFunction>& functions) {
    CallGraph graph;
    NameMap<size_t> node_of;
    for (const UserFunction& function : functions) {
        if (node_of.emplace(function.name, graph.names.size()).second) {
            graph.names.push_back(function.name);
        }
    }
    graph.calls.resize(graph.names.size());
    for (const UserFunction& function : functions) {
        std::vector<size_t>& calls = graph.calls[node_of[function.name]];
        for (const std::string& name : called_names(function.body)) {
            const auto callee = node_of.find(name);
            if (callee != node_of.end()) calls.push_back(callee->second);
        }
    }
    return graph;
}

}  // namespace

std::string find_call_cycle(const std::vector<UserFunction>& functions) {
    const CallGraph graph = build_call_graph(functions);
    enum class Mark { New, OnPath, Done };
    std::vector<Mark> marks(graph.names.size(), Mark::New);
    // Depth-first search with an explicit path, so that a long chain of calls
    // cannot exhaust the stack; each path entry holds the next call to follow.
    for (size_t start = 0; start < graph.names.size(); ++start) {
        if (marks[start] != Mark::New) continue;
        std::vector<std::pair<size_t, size_t>> path{{start, 0}};
        marks[start] = Mark::OnPath;
        while (!path.empty()) {
            const size_t node = path.back().first;
            const size_t next = path.back().second++;
            if (next >= graph.calls[node].size()) {
                marks[node] = Mark::Done;
                path.pop_back();
                continue;
            }
            const size_t callee = graph.calls[node][next];
            if (marks[callee] == Mark::OnPath) {
                std::string cycle;
                bool in_cycle = false;
                for (const auto& step : path) {
                    in_cycle = in_cycle || step.first == callee;
                    if (in_cycle) cycle += graph.names[step.first] + " -> ";
                }
                return cycle + graph.names[callee];
            }
            if (marks[callee] == Mark::New) {
                marks[callee] = Mark::OnPath;
                path.emplace_back(callee, 0);
            }
        }
    }
    return std::string();
}
