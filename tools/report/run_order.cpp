#include "run_order.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <queue>
#include <tuple>
#include <utility>

namespace report {

namespace {

constexpr std::int64_t hour = 3600, day = 24 * hour;
// A local time runs up to 14 hours ahead of UTC (UTC+14:00).
constexpr std::int64_t widestOffset = 14 * hour;
// A file's time comes from another clock than a run's start (the machine
// that saved the mail): a day apart before it counts.
constexpr std::int64_t otherClock = day;
// A kept copy's stamp and a run's own start come from the same clock, but
// summer time may have moved it by an hour between them.
constexpr std::int64_t summerTime = 2 * hour;

// The graph the evidence makes: an edge from a newer node to an older one.
// Nodes past the points are helpers: a ladder lets one edge say "newer than
// every one of these below a key" without an edge to each.
struct graph {
  std::size_t nodes;
  std::vector<std::pair<std::size_t, std::size_t>> edges;

  std::size_t add() { return nodes++; }

  // Each newer node gets edges that reach exactly the older nodes whose key
  // is below its own key less the margin.
  void ladder(std::vector<std::pair<std::int64_t, std::size_t>> newer,
              std::vector<std::pair<std::int64_t, std::size_t>> older, std::int64_t margin) {
    if (newer.empty() || older.empty()) return;
    std::sort(older.begin(), older.end());
    std::vector<std::size_t> rungs;  // rung j reaches the older nodes 0..j
    for (std::size_t j = 0; j < older.size(); ++j) {
      std::size_t rung = add();
      edges.emplace_back(rung, older[j].second);
      if (j > 0) edges.emplace_back(rung, rungs.back());
      rungs.push_back(rung);
    }
    for (const auto& [key, node] : newer) {
      auto below = std::lower_bound(older.begin(), older.end(), std::pair(key - margin, std::size_t{0}),
                                    [](const auto& a, const auto& b) { return a.first < b.first; });
      if (below != older.begin()) edges.emplace_back(node, rungs[below - older.begin() - 1]);
    }
  }
};

// The strongly connected parts of a graph (Tarjan's, without recursion: a
// register may hold thousands of files). Gives each node its part's number.
std::vector<std::size_t> parts(std::size_t nodes, const std::vector<std::size_t>& first,
                               const std::vector<std::size_t>& to, std::size_t& count) {
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> index(nodes, none), low(nodes, 0), part(nodes, none), stack;
  std::vector<char> onStack(nodes, 0);
  std::vector<std::pair<std::size_t, std::size_t>> calls;  // node, its next edge
  std::size_t counter = 0;
  count = 0;
  for (std::size_t s = 0; s < nodes; ++s) {
    if (index[s] != none) continue;
    auto enter = [&](std::size_t v) {
      index[v] = low[v] = counter++;
      stack.push_back(v);
      onStack[v] = 1;
      calls.emplace_back(v, first[v]);
    };
    enter(s);
    while (!calls.empty()) {
      auto [v, e] = calls.back();
      if (e < first[v + 1]) {
        calls.back().second = e + 1;
        std::size_t w = to[e];
        if (index[w] == none) enter(w);
        else if (onStack[w]) low[v] = std::min(low[v], index[w]);
        continue;
      }
      if (low[v] == index[v]) {
        for (std::size_t w = none; w != v;) {
          w = stack.back();
          stack.pop_back();
          onStack[w] = 0;
          part[w] = count;
        }
        ++count;
      }
      calls.pop_back();
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[v]);
    }
  }
  return part;
}

}  // namespace

runOrder::runOrder(std::vector<point> points, std::int64_t now) : points_(points.size()) {
  for (const auto& p : points) runs_ = std::max(runs_, p.run + 1);
  for (const auto& p : points) runOf_.push_back(p.run);
  graph g{points.size(), {}};
  auto trusted = [&](std::int64_t t) { return t >= trustedFrom && t <= now; };
  using keyed = std::vector<std::pair<std::int64_t, std::size_t>>;

  // Kept copies by their stamps.
  keyed stamps;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (auto s = points[i].stamp; s && *s >= trustedFrom && *s <= now + widestOffset)
      stamps.emplace_back(*s, i);
  g.ladder(stamps, stamps, 0);

  // Runs by their own start, one ladder for each two offsets.
  std::map<int, keyed> byOffset;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (auto s = points[i].startUtc; s && trusted(*s)) byOffset[points[i].offsetMinutes].emplace_back(*s, i);
  for (const auto& [p, newer] : byOffset)
    for (const auto& [q, older] : byOffset) g.ladder(newer, older, std::abs(p - q) * 60LL);

  // Files by their times, a burst of them as one.
  std::vector<std::tuple<std::int64_t, std::int64_t, std::size_t>> times;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (auto m = points[i].modified; m && trusted(*m)) times.emplace_back(*m, points[i].nanos, i);
  std::sort(times.begin(), times.end());
  keyed bursts;
  std::int64_t burst = 0;
  for (std::size_t k = 0; k < times.size(); ++k) {
    if (k > 0) {
      auto [s0, n0, i0] = times[k - 1];
      auto [s1, n1, i1] = times[k];
      if (s1 - s0 > burstSeconds || (s1 - s0 == burstSeconds && n1 >= n0)) ++burst;
    }
    bursts.emplace_back(burst, std::get<2>(times[k]));
  }
  g.ladder(bursts, bursts, 0);

  // Kept copies below the log of their folder.
  std::map<std::string, std::pair<keyed, keyed>> folders;  // live, kept
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i].live) folders[points[i].folder].first.emplace_back(1, i);
    if (points[i].kept) folders[points[i].folder].second.emplace_back(0, i);
  }
  for (const auto& [folder, pair] : folders) g.ladder(pair.first, pair.second, 0);

  // Across kinds: a file written well before a run started, and a kept
  // copy stamped well before a run's local start, hold older runs.
  keyed startsUtc, startsLocal, files, kept;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const point& p = points[i];
    if (p.startUtc && trusted(*p.startUtc)) {
      startsUtc.emplace_back(*p.startUtc - otherClock, i);
      if (p.startLocal) startsLocal.emplace_back(*p.startLocal - summerTime, i);
    }
  }
  for (const auto& [s, n, i] : times) files.emplace_back(s, i);
  g.ladder(startsUtc, files, 0);
  g.ladder(startsLocal, stamps, 0);

  // The graph in compressed rows, then its parts.
  std::vector<std::size_t> first(g.nodes + 1, 0), to(g.edges.size());
  for (const auto& [a, b] : g.edges) ++first[a + 1];
  for (std::size_t v = 0; v < g.nodes; ++v) first[v + 1] += first[v];
  {
    std::vector<std::size_t> at(first.begin(), first.end() - 1);
    for (const auto& [a, b] : g.edges) to[at[a]++] = b;
  }
  std::size_t count = 0;
  std::vector<std::size_t> part = parts(g.nodes, first, to, count);

  // The parts put newest first: of those nothing left is newer than, the
  // one with the first point; parts of helpers only (key 0) at once.
  std::vector<std::size_t> key(count, 0), into(count, 0);
  for (std::size_t v = points_; v-- > 0;) key[part[v]] = v + 1;
  std::vector<std::vector<std::size_t>> out(count);
  for (std::size_t v = 0; v < g.nodes; ++v)
    for (std::size_t e = first[v]; e < first[v + 1]; ++e)
      if (part[to[e]] != part[v]) out[part[v]].push_back(part[to[e]]);
  for (auto& o : out) {
    std::sort(o.begin(), o.end());
    o.erase(std::unique(o.begin(), o.end()), o.end());
    for (auto c : o) ++into[c];
  }
  using item = std::pair<std::size_t, std::size_t>;  // key, part
  std::priority_queue<item, std::vector<item>, std::greater<item>> ready;
  for (std::size_t c = 0; c < count; ++c)
    if (into[c] == 0) ready.emplace(key[c], c);
  std::vector<std::size_t> rank(count, 0);
  std::size_t next = 0;
  while (!ready.empty()) {
    auto [k, c] = ready.top();
    ready.pop();
    rank[c] = next++;
    for (auto d : out[c])
      if (--into[d] == 0) ready.emplace(key[d], d);
  }
  part_.resize(points_);
  members_.assign(count, {});
  below_.assign(count, {});
  for (std::size_t v = 0; v < points_; ++v) {
    part_[v] = rank[part[v]];
    members_[part_[v]].push_back(v);
  }
  for (std::size_t c = 0; c < count; ++c)
    for (auto d : out[c]) below_[rank[c]].push_back(rank[d]);
}

std::vector<std::size_t> runOrder::newestOf(const std::vector<char>& in) const {
  // A part is below a wanted run where a part with a wanted point, or one
  // below such a part, has an edge to it; parts come newest first.
  std::vector<char> under(members_.size(), 0);
  for (std::size_t c = 0; c < members_.size(); ++c) {
    bool holds = std::any_of(members_[c].begin(), members_[c].end(), [&](auto v) { return in[runOf_[v]]; });
    if (holds || under[c])
      for (auto d : below_[c]) under[d] = 1;
  }
  std::vector<std::size_t> top;
  std::vector<char> taken(runs_, 0);
  for (std::size_t v = 0; v < points_; ++v) {
    std::size_t r = runOf_[v];
    if (in[r] && !under[part_[v]] && !taken[r]) {
      taken[r] = 1;
      top.push_back(r);
    }
  }
  return top;
}

std::vector<std::size_t> runOrder::listed(const std::vector<char>& in) const {
  std::vector<std::size_t> out;
  std::vector<char> taken(runs_, 0);
  for (const auto& m : members_)
    for (auto v : m)
      if (std::size_t r = runOf_[v]; in[r] && !taken[r]) {
        taken[r] = 1;
        out.push_back(r);
      }
  return out;
}

}  // namespace report
