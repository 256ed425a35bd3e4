#include "app/swarm/report/swarm_failures.h"

#include <algorithm>
#include <cctype>

namespace bc::app {

std::string FailureCause(int client, std::string_view reason) {
  std::string out(reason.substr(0, reason.find('\n')));
  // Only where the text says it is the client's number: "config line 3" of client 3 stays as it is.
  const std::string own = "client " + std::to_string(client);
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t at = 0; (at = out.find(own, at)) != std::string::npos;) {
    const size_t end = at + own.size();
    if ((at > 0 && std::isalpha(static_cast<unsigned char>(out[at - 1]))) || (end < out.size() && digit(out[end]))) {
      at = end;
      continue;
    }
    out.replace(at, own.size(), "client <n>");
    at += 10;
  }
  return out;
}

void FailureGroups::AddTo(FailureGroup& g, uint64_t count, const std::string& example, const std::vector<int>& clients) {
  if (g.count == 0 || (!clients.empty() && (g.clients.empty() || clients.front() < g.clients.front())))
    g.example = example;
  g.count += count;
  total_ += count;
  std::vector<int> merged;
  std::merge(g.clients.begin(), g.clients.end(), clients.begin(), clients.end(), std::back_inserter(merged));
  if (merged.size() > FailureGroup::kShownClients) merged.resize(FailureGroup::kShownClients);
  g.clients = std::move(merged);
}

void FailureGroups::Add(int client, const std::string& reason) {
  std::string cause = FailureCause(client, reason);
  auto it = groups_.find(cause);
  if (it == groups_.end()) {
    it = groups_.emplace(cause, FailureGroup{}).first;
    it->second.cause = std::move(cause);
  }
  AddTo(it->second, 1, reason, {client});
}

void FailureGroups::Merge(const FailureGroups& other) {
  for (const auto& [cause, g] : other.groups_) {
    auto it = groups_.find(cause);
    if (it == groups_.end()) {
      it = groups_.emplace(cause, FailureGroup{}).first;
      it->second.cause = cause;
    }
    AddTo(it->second, g.count, g.example, g.clients);
  }
}

std::vector<FailureGroup> FailureGroups::Sorted() const {
  std::vector<FailureGroup> out;
  out.reserve(groups_.size());
  for (const auto& [cause, g] : groups_) out.push_back(g);
  std::sort(out.begin(), out.end(), [](const FailureGroup& a, const FailureGroup& b) {
    if (a.count != b.count) return a.count > b.count;
    const int fa = a.clients.empty() ? 0 : a.clients.front(), fb = b.clients.empty() ? 0 : b.clients.front();
    return fa < fb;
  });
  return out;
}

std::optional<std::string> FailureLines::Line(int client, const std::string& text) {
  std::string cause = FailureCause(client, text);
  uint64_t n = 0;
  {
    std::lock_guard lock(mutex_);
    n = ++seen_[cause];
  }
  if (n <= kPerCause) return "client " + std::to_string(client) + ": " + text;
  if (n == kPerCause + 1) return "more clients: " + cause + " (every one counted at the end)";
  return std::nullopt;
}

}  // namespace bc::app
