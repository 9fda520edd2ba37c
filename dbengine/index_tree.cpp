#include "dbengine/index_tree.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "dbengine/collation.h"

namespace tvdb {

namespace {

// A damaged file could link pages in a cycle; no sound tree is this deep.
constexpr int kMaxDepth = 64;
// What a tree that a damaged file describes gives: a child outside the file or at its header,
// a page reached twice on one walk.
constexpr DbErrorCode kDamagedTree = DbErrNotIndex;

struct IndexPath {
  PathNode* first = nullptr;
  PathNode* last = nullptr;
};

struct PendingSeparator {
  int32_t left = 0;
  int32_t right = 0;
  std::vector<uint8_t> key;
};

class Tree {
 public:
  explicit Tree(IndexAccess& access)
      : a_(access),
        info_(access.Info()),
        K(info_.keyLength),
        E(EntrySize(info_.keyLength)),
        P(info_.pageSize) {}

  DbErrorCode Init() {
    for (PageBuffer* b : {&main_, &right_, &b_, &c_, &sep_, &inner_})
      if (!b->Reserve(static_cast<size_t>(P + E))) return DbErrOutOfMemory;
    return DbOk;
  }

  DbErrorCode Insert(const uint8_t* key, int32_t record) {
    IndexPath path;
    DbErrorCode r = InsertEntry(key, record, path);
    Release(path);
    return r;
  }

  DbErrorCode Delete(const uint8_t* key, int32_t record) {
    IndexPath path;
    int32_t found = -1;
    DbErrorCode r = FindLeafEntry(key, &found, path, main_.data());
    if (r == DbOk) {
      if (found == record) {
        r = RemoveEntry(path, path.last, main_.data());
      } else if (found == -1 || found > record) {
        r = DbErrIndexEntryNotFound;
      } else {
        for (;;) {
          r = NextLeafEntry(path, main_.data());
          if (r == DbErrLastIndexEntry) {
            r = DbErrIndexEntryNotFound;
            break;
          }
          if (r != DbOk) break;
          const int at = path.last->position;
          if (CompareKeys(Key(main_.data(), at), key, info_) != 0) {
            r = DbErrIndexEntryNotFound;
            break;
          }
          const int32_t rec = EntryValue(main_.data(), at, K);
          if (rec < record) continue;
          r = rec == record ? RemoveEntry(path, path.last, main_.data()) : DbErrIndexEntryNotFound;
          break;
        }
      }
    }
    Release(path);
    return r;
  }

 private:
  // ---- page layout ----
  uint8_t* Key(uint8_t* page, int n) const { return EntryKey(page, n, K); }
  int32_t Child(const uint8_t* page, int n) const { return EntryValue(page, n, K); }
  void SetChild(uint8_t* page, int n, int32_t child) const { PutI32(EntryAt(page, n, K), child); }
  static int Count(const uint8_t* page) { return GetI16(page + kPageCountOffset); }
  static bool IsInner(const uint8_t* page) { return (GetI16(page) & kPageInner) != 0; }
  static void SetHeader(uint8_t* page, int16_t flags, int count) {
    PutI16(page + kPageFlagsOffset, flags);
    PutI16(page + kPageCountOffset, static_cast<int16_t>(count));
  }
  // Counts beyond what a page can hold mean a damaged file; never read past the page.
  bool CountFits(const uint8_t* page) const {
    const int n = Count(page);
    return IsInner(page) ? n >= 1 && n <= info_.keysPerPage : n >= 0 && n <= info_.keysPerPage;
  }

  // ---- paths ----
  static void Append(IndexPath& path, PathNode* node) {
    node->up = path.last;
    if (path.last != nullptr)
      path.last->down = node;
    else
      path.first = node;
    path.last = node;
  }
  void Release(IndexPath& path) {
    a_.ReleasePathNodes(path.first);
    path = {};
  }
  // Gives back the nodes below node, which becomes the path's last.
  void CutBelow(IndexPath& path, PathNode* node) {
    if (node->down != nullptr) a_.ReleasePathNodes(node->down);
    node->down = nullptr;
    path.last = node;
  }

  bool ValidPage(int32_t page) { return page >= 1 && page < a_.Header().PageCount(); }

  // Notes a page of the walk; false when the walk has been there before.
  bool FirstVisit(int32_t page) {
    auto at = std::lower_bound(walked_.begin(), walked_.end(), page);
    if (at != walked_.end() && *at == page) return false;
    walked_.insert(at, page);
    return true;
  }

  DbErrorCode LoadPathPage(int32_t page, uint8_t* buffer, IndexPath& path, bool walk = false) {
    if (!ValidPage(page)) return kDamagedTree;
    if (walk && !FirstVisit(page)) return kDamagedTree;
    DbErrorCode rc = a_.ReadPage(page, buffer);
    if (rc != DbOk) return rc;
    if (!CountFits(buffer)) return DbErrIndexAccess;
    PathNode* node = a_.NewPathNode();
    if (node == nullptr) return DbErrOutOfMemory;
    node->page = page;
    node->count = Count(buffer);
    Append(path, node);
    return DbOk;
  }

  static int Depth(const IndexPath& path) {
    int n = 0;
    for (PathNode* p = path.first; p != nullptr; p = p->down) ++n;
    return n;
  }

  // The first of n keys of a page for which below(key i) is false; below holds for a leading
  // run of them on a sound page.
  template <typename Below>
  int FirstNotBelow(uint8_t* page, int n, Below below) const {
    int lo = 0, hi = n;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (below(Key(page, mid)))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  DbErrorCode FindLeafEntry(const uint8_t* key, int32_t* found, IndexPath& path, uint8_t* buffer) {
    *found = -1;
    walked_.clear();
    int32_t p = a_.Header().Root();
    for (int depth = 0;; ++depth) {
      if (depth >= kMaxDepth) return DbErrIndexAccess;
      DbErrorCode rc = LoadPathPage(p, buffer, path, true);
      if (rc != DbOk) return rc;
      PathNode* node = path.last;
      const int n = node->count;
      if (IsInner(buffer)) {
        // The first separator not below the key; past the last, the last child.
        const int pos = FirstNotBelow(
            buffer, n, [&](const uint8_t* sep) { return CompareKeys(key, sep, info_) > 0; });
        node->position = pos;
        p = Child(buffer, pos);
        continue;
      }
      const int pos = FirstNotBelow(
          buffer, n, [&](const uint8_t* entry) { return CompareKeys(entry, key, info_) < 0; });
      node->position = pos;
      if (pos < n && CompareKeys(Key(buffer, pos), key, info_) == 0)
        *found = EntryValue(buffer, pos, K);
      return DbOk;
    }
  }

  DbErrorCode NextLeafEntry(IndexPath& path, uint8_t* buffer) {
    PathNode* leaf = path.last;
    if (leaf->position < leaf->count - 1) {
      ++leaf->position;
      return DbOk;
    }
    if (leaf == path.first) return DbErrLastIndexEntry;
    PathNode* node = leaf->up;
    while (node != nullptr && node->position >= node->count) node = node->up;
    if (node == nullptr) return DbErrLastIndexEntry;
    CutBelow(path, node);
    ++node->position;
    DbErrorCode rc = a_.ReadPage(node->page, buffer);
    if (rc != DbOk) return rc;
    int32_t child = Child(buffer, node->position);
    for (int depth = Depth(path);; ++depth) {
      if (depth >= kMaxDepth) return DbErrIndexAccess;
      if ((rc = LoadPathPage(child, buffer, path, true)) != DbOk) return rc;
      path.last->position = 0;
      if (!IsInner(buffer)) return path.last->count > 0 ? DbOk : DbErrIndexAccess;
      child = Child(buffer, 0);
    }
  }

  DbErrorCode DescendToLast(int32_t page, IndexPath& path, uint8_t* buffer) {
    path = {};
    if (page == 0) page = a_.Header().Root();
    DbErrorCode rc = DbOk;
    if (page < 0 || page >= a_.Header().PageCount()) rc = DbErrIndexAccess;
    for (int depth = 0; rc == DbOk; ++depth) {
      if (depth >= kMaxDepth) {
        rc = DbErrIndexAccess;
        break;
      }
      if ((rc = LoadPathPage(page, buffer, path)) != DbOk) break;
      PathNode* node = path.last;
      if (IsInner(buffer)) {
        node->position = node->count;
        page = Child(buffer, node->count);
        continue;
      }
      node->position = node->count - 1;
      // Only an empty root leaf has no last key, and no caller descends into one.
      if (node->count < 1) rc = DbErrIndexAccess;
      break;
    }
    if (rc != DbOk) Release(path);
    return rc;
  }

  // The largest key under page, copied out.
  DbErrorCode LargestKey(int32_t page, uint8_t* buffer, std::vector<uint8_t>* key) {
    IndexPath sub;
    DbErrorCode rc = DescendToLast(page, sub, buffer);
    if (rc != DbOk) return rc;
    const uint8_t* k = Key(buffer, sub.last->position);
    key->assign(k, k + K);
    Release(sub);
    return DbOk;
  }

  // Descends to the last leaf under page and refreshes the separator that bounds it, with the
  // descent hung below anchor so that the walk continues up the path.
  DbErrorCode RefreshFrom(PathNode* anchor, int32_t page, uint8_t* buffer) {
    IndexPath sub;
    DbErrorCode rc = DescendToLast(page, sub, buffer);
    if (rc != DbOk) return rc;
    sub.first->up = anchor;
    rc = UpdateSeparators(sub.last, Key(buffer, sub.last->position));
    sub.first->up = nullptr;
    Release(sub);
    return rc;
  }

  DbErrorCode InsertIntoLeaf(int32_t page, int position, const uint8_t* key, int32_t record,
                             uint8_t* buffer) {
    PlaceInLeaf(buffer, position, key, record);
    return a_.WritePage(page, buffer);
  }

  void PlaceInLeaf(uint8_t* buffer, int position, const uint8_t* key, int32_t record) {
    const int n = Count(buffer);
    std::memmove(EntryAt(buffer, position + 1, K), EntryAt(buffer, position, K),
                 static_cast<size_t>(n - position) * E);
    PutI32(EntryAt(buffer, position, K), record);
    std::memcpy(Key(buffer, position), key, K);
    SetHeader(buffer, kPageLeaf, n + 1);
  }

  void PlaceInInner(uint8_t* buffer, int position, const PendingSeparator& pending) {
    const int n = Count(buffer);
    std::memmove(Key(buffer, position) + E, Key(buffer, position),
                 static_cast<size_t>(n - position) * E);
    std::memcpy(Key(buffer, position), pending.key.data(), K);
    SetChild(buffer, position + 1, pending.right);
    SetHeader(buffer, kPageInner, n + 1);
  }

  DbErrorCode InsertIntoInner(int32_t page, int position, const PendingSeparator& pending) {
    uint8_t* buffer = inner_.data();
    DbErrorCode rc = a_.ReadPage(page, buffer);
    if (rc != DbOk) return rc;
    if (!CountFits(buffer) || position > Count(buffer)) return DbErrIndexAccess;
    PlaceInInner(buffer, position, pending);
    return a_.WritePage(page, buffer);
  }

  DbErrorCode SplitLeaf(PendingSeparator& pending, uint8_t* buffer, int position,
                        const uint8_t* key, int32_t record, uint8_t* right) {
    const int b = Count(buffer), h = info_.half;
    PlaceInLeaf(buffer, position, key, record);
    const size_t moved = static_cast<size_t>(b - h + 1) * E;
    std::memset(right, 0, P + E);
    std::memcpy(EntryAt(right, 0, K), EntryAt(buffer, h, K), moved);
    std::memset(EntryAt(buffer, h, K), 0, moved);
    SetHeader(buffer, kPageLeaf, h);
    SetHeader(right, kPageLeaf, b - h + 1);
    const uint8_t* last = Key(buffer, h - 1);
    pending.key.assign(last, last + K);
    DbErrorCode rc = a_.WritePage(pending.left, buffer);
    if (rc == DbOk) rc = a_.WritePage(pending.right, right);
    return rc;
  }

  DbErrorCode SplitInner(PendingSeparator& pending, int position, const PendingSeparator& incoming,
                         uint8_t* buffer, uint8_t* right) {
    DbErrorCode rc = a_.ReadPage(pending.left, buffer);
    if (rc != DbOk) return rc;
    if (!CountFits(buffer) || position > Count(buffer)) return DbErrIndexAccess;
    const int b = Count(buffer), h = info_.half;
    PlaceInInner(buffer, position, incoming);
    const uint8_t* up = Key(buffer, h);
    pending.key.assign(up, up + K);
    std::memset(right, 0, P + E);
    std::memcpy(EntryAt(right, 0, K), EntryAt(buffer, h + 1, K),
                static_cast<size_t>(b - h) * E + 4);
    std::memset(Key(buffer, h), 0, static_cast<size_t>(b + 1 - h) * E);
    SetHeader(buffer, kPageInner, h);
    SetHeader(right, kPageInner, b - h);
    rc = a_.WritePage(pending.left, buffer);
    if (rc == DbOk) rc = a_.WritePage(pending.right, right);
    return rc;
  }

  DbErrorCode InsertEntry(const uint8_t* key, int32_t record, IndexPath& path) {
    uint8_t* buffer = main_.data();
    int32_t found = -1;
    DbErrorCode rc = FindLeafEntry(key, &found, path, buffer);
    if (rc != DbOk) return rc;
    int place = path.last->position;
    if (found == record) return DbOk;
    if (found != -1 && record > found) {
      for (;;) {
        rc = NextLeafEntry(path, buffer);
        if (rc == DbErrLastIndexEntry) {
          place = path.last->position + 1;
          break;
        }
        if (rc != DbOk) return rc;
        const int at = path.last->position;
        // The key decides before the record: an entry of another key with the same record
        // number is no reason to drop this one.
        if (CompareKeys(Key(buffer, at), key, info_) != 0 || EntryValue(buffer, at, K) > record) {
          place = at;
          break;
        }
        if (EntryValue(buffer, at, K) == record) return DbOk;
      }
    }
    PathNode* leaf = path.last;
    if (leaf->count < info_.keysPerPage)
      return InsertIntoLeaf(leaf->page, place, key, record, buffer);

    PendingSeparator pending;
    pending.left = leaf->page;
    if ((rc = a_.AllocatePage(&pending.right, right_.data())) != DbOk) return rc;
    if ((rc = SplitLeaf(pending, buffer, place, key, record, right_.data())) != DbOk) return rc;
    for (PathNode* node = leaf->up; node != nullptr; node = node->up) {
      if (node->count < info_.keysPerPage)
        return InsertIntoInner(node->page, node->position, pending);
      PendingSeparator next;
      next.left = node->page;
      if ((rc = a_.AllocatePage(&next.right, right_.data())) != DbOk) return rc;
      if ((rc = SplitInner(next, node->position, pending, buffer, right_.data())) != DbOk)
        return rc;
      pending = std::move(next);
    }
    int32_t root = 0;
    if ((rc = a_.AllocatePage(&root, buffer)) != DbOk) return rc;
    std::memset(buffer, 0, P + E);
    SetHeader(buffer, kPageInner, 1);
    SetChild(buffer, 0, pending.left);
    std::memcpy(Key(buffer, 0), pending.key.data(), K);
    SetChild(buffer, 1, pending.right);
    if ((rc = a_.WritePage(root, buffer)) != DbOk) return rc;
    a_.Header().Set(kIdxRootOffset, root);
    return DbOk;
  }

  // The subtree below node now ends with key: refresh the first separator above that bounds it.
  DbErrorCode UpdateSeparators(PathNode* node, const uint8_t* key) {
    for (PathNode* n = node->up; n != nullptr; n = n->up) {
      if (n->position == n->count) continue;
      uint8_t* buffer = sep_.data();
      DbErrorCode rc = a_.ReadPage(n->page, buffer);
      if (rc != DbOk) return rc;
      if (n->position < 0 || n->position >= Count(buffer) || !CountFits(buffer))
        return DbErrIndexAccess;
      uint8_t* slot = Key(buffer, n->position);
      if (std::memcmp(slot, key, K) == 0) return DbOk;
      std::memmove(slot, key, K);
      return a_.WritePage(n->page, buffer);
    }
    return DbOk;
  }

  DbErrorCode RemoveEntry(IndexPath& path, PathNode* leaf, uint8_t* buffer) {
    const int n = leaf->count, pos = leaf->position;
    if (n >= 2) {
      if (pos < n - 1) {
        std::memmove(EntryAt(buffer, pos, K), EntryAt(buffer, pos + 1, K),
                     static_cast<size_t>(n - 1 - pos) * E);
      } else {
        DbErrorCode rc = UpdateSeparators(leaf, Key(buffer, pos - 1));
        if (rc != DbOk) return rc;
      }
      leaf->count = n - 1;
      SetHeader(buffer, kPageLeaf, n - 1);
      std::memset(EntryAt(buffer, n - 1, K), 0, E);
      return a_.WritePage(leaf->page, buffer);
    }
    if (leaf->up == nullptr) {
      std::memset(buffer, 0, P);
      return a_.WritePage(leaf->page, buffer);
    }
    DbErrorCode rc = a_.FreePage(leaf->page, buffer);
    if (rc != DbOk) return rc;
    PathNode* parent = leaf->up;
    CutBelow(path, parent);
    return RebalanceAfterRemove(path, parent, buffer, b_.data(), c_.data());
  }

  // ---- removal of an emptied child ----

  // An inner page down to one separator whose other child has been freed, and its place in
  // its parent: what a merge or a borrow works on.
  struct Remnant {
    PathNode* node;    // the page's node in the path
    int32_t child;     // the child that remains
    bool lastGone;     // the freed child was the last one, so the remaining one is child 0
    PathNode* parent;  // the parent's node, whose position names the page
    int32_t left = 0;  // the neighbours under the parent, 0 where there is none
    int32_t right = 0;
  };

  // Reads an inner page that a parent names; a page of another kind means a damaged tree.
  DbErrorCode ReadInner(int32_t page, uint8_t* buffer) {
    DbErrorCode rc = a_.ReadPage(page, buffer);
    if (rc != DbOk) return rc;
    return IsInner(buffer) && CountFits(buffer) ? DbOk : DbErrIndexAccess;
  }

  // The child at node's position has been freed: it and one separator leave node's page. A page
  // down to its last separator gives way instead: the root to its remaining child, any other
  // page by merging into a neighbour with room, or else by borrowing from a full one.
  DbErrorCode RebalanceAfterRemove(IndexPath& path, PathNode* node, uint8_t* A, uint8_t* B,
                                   uint8_t* C) {
    DbErrorCode rc = ReadInner(node->page, C);
    if (rc != DbOk) return rc;
    const int q = node->position;
    if (q < 0 || q > Count(C)) return DbErrIndexAccess;
    if (Count(C) >= 2) return DropChild(node, C);

    Remnant r{node, Child(C, 1 - q), q == 1, node->up};
    if (!ValidPage(r.child)) return kDamagedTree;  // the root must never become such a page
    if (r.parent == nullptr) return CollapseRoot(node->page, r.child, C);
    if ((rc = ReadInner(r.parent->page, A)) != DbOk) return rc;
    const int e = r.parent->position, siblings = Count(A);
    if (e < 0 || e > siblings) return DbErrIndexAccess;
    if (e > 0) r.left = Child(A, e - 1);
    if (e < siblings) r.right = Child(A, e + 1);
    if ((e > 0 && !ValidPage(r.left)) || (e < siblings && !ValidPage(r.right))) return kDamagedTree;

    if (r.left != 0) {
      if ((rc = ReadInner(r.left, B)) != DbOk) return rc;
      if (Count(B) < info_.keysPerPage) return MergeIntoLeft(path, r, A, B, C);
    }
    if (r.right != 0) {
      if ((rc = ReadInner(r.right, B)) != DbOk) return rc;
      if (Count(B) < info_.keysPerPage) return MergeIntoRight(path, r, A, B, C);
    }
    if (r.left != 0) return BorrowFromLeft(path, r, A, B, C);
    if (r.right == 0) return DbErrNotIndex;  // an inner page without a neighbour: broken tree
    return BorrowFromRight(path, r, A, B, C);
  }

  // A page of two or more separators (held in C) loses the child at node's position and one
  // separator; losing its last child changes its largest key, which the separators above name.
  DbErrorCode DropChild(PathNode* node, uint8_t* C) {
    const int n = Count(C), q = node->position;
    if (q < n)
      std::memmove(EntryAt(C, q, K), EntryAt(C, q + 1, K), static_cast<size_t>(n - 1 - q) * E + 4);
    node->count = n - 1;
    node->position = std::min(q, n - 1);
    SetHeader(C, kPageInner, n - 1);
    std::memset(Key(C, n - 1), 0, K + 4);
    DbErrorCode rc = a_.WritePage(node->page, C);
    if (rc != DbOk) return rc;
    return node->position == node->count ? RefreshFrom(node, node->page, C) : DbOk;
  }

  // The root with one child left: the child becomes the root, the tree one level lower.
  DbErrorCode CollapseRoot(int32_t root, int32_t child, uint8_t* scratch) {
    a_.Header().Set(kIdxRootOffset, child);
    return a_.FreePage(root, scratch);
  }

  // The left neighbour (in B) has room: the remaining child joins it as its last child, under
  // the neighbour's largest key, and the page is freed; the parent then loses that page.
  DbErrorCode MergeIntoLeft(IndexPath& path, const Remnant& r, uint8_t* A, uint8_t* B, uint8_t* C) {
    std::vector<uint8_t> largest;
    DbErrorCode rc = LargestKey(r.left, A, &largest);
    if (rc != DbOk) return rc;
    const int n = Count(B);
    std::memcpy(Key(B, n), largest.data(), K);
    SetChild(B, n + 1, r.child);
    SetHeader(B, kPageInner, n + 1);
    if ((rc = a_.WritePage(r.left, B)) != DbOk) return rc;
    CutBelow(path, r.parent);
    if ((rc = a_.FreePage(r.node->page, B)) != DbOk) return rc;
    if ((rc = RefreshSeparatorOf(r.parent, -1, r.left, A)) != DbOk) return rc;
    return RebalanceAfterRemove(path, r.parent, A, B, C);
  }

  // The right neighbour (in B) has room: the remaining child becomes its first child, under
  // the largest key beneath that child, and the page is freed; the parent then loses it.
  DbErrorCode MergeIntoRight(IndexPath& path, const Remnant& r, uint8_t* A, uint8_t* B,
                             uint8_t* C) {
    std::vector<uint8_t> largest;
    DbErrorCode rc = LargestUnder(r, A, C, &largest);
    if (rc != DbOk) return rc;
    const int n = Count(B);
    std::memmove(EntryAt(B, 1, K), EntryAt(B, 0, K), static_cast<size_t>(n) * E + 4);
    SetChild(B, 0, r.child);
    std::memcpy(Key(B, 0), largest.data(), K);
    SetHeader(B, kPageInner, n + 1);
    if ((rc = a_.WritePage(r.right, B)) != DbOk) return rc;
    CutBelow(path, r.parent);
    if ((rc = a_.FreePage(r.node->page, B)) != DbOk) return rc;
    return RebalanceAfterRemove(path, r.parent, A, B, C);
  }

  // The left neighbour is full: the page takes the neighbour's last half children before its
  // remaining one, and both separators above are refreshed.
  DbErrorCode BorrowFromLeft(IndexPath& path, const Remnant& r, uint8_t* A, uint8_t* B,
                             uint8_t* C) {
    const int h = info_.half;
    std::vector<uint8_t> largest;
    DbErrorCode rc = LargestKey(r.left, A, &largest);
    if (rc == DbOk) rc = ReadInner(r.left, B);
    if (rc != DbOk) return rc;
    const int d = Count(B) - h;
    std::memset(C, 0, P);
    std::memcpy(EntryAt(C, 0, K), EntryAt(B, d + 1, K), static_cast<size_t>(h - 1) * E + 4);
    std::memcpy(Key(C, h - 1), largest.data(), K);
    SetChild(C, h, r.child);
    SetHeader(C, kPageInner, h);
    if ((rc = a_.WritePage(r.node->page, C)) != DbOk) return rc;
    std::memset(Key(B, d), 0, P - (Key(B, d) - B));
    SetHeader(B, kPageInner, d);
    if ((rc = a_.WritePage(r.left, B)) != DbOk) return rc;
    CutBelow(path, r.parent);
    if ((rc = RefreshSeparatorOf(r.parent, -1, r.left, A)) != DbOk) return rc;
    // The page lost its last child, and with it its largest key: the separator above still
    // named the freed child's key and would send searches for it into this page.
    if (r.lastGone) return RefreshFrom(r.parent, r.node->page, A);
    return DbOk;
  }

  // The right neighbour is full: the page keeps its remaining child first and takes the
  // neighbour's first half children after it; the separator above the page is refreshed.
  DbErrorCode BorrowFromRight(IndexPath& path, const Remnant& r, uint8_t* A, uint8_t* B,
                              uint8_t* C) {
    const int h = info_.half;
    std::vector<uint8_t> largest;
    DbErrorCode rc = LargestUnder(r, A, C, &largest);
    if (rc == DbOk) rc = ReadInner(r.right, B);
    if (rc != DbOk) return rc;
    const int d = Count(B) - h;
    std::memset(C, 0, P);
    SetChild(C, 0, r.child);
    std::memcpy(Key(C, 0), largest.data(), K);
    std::memcpy(EntryAt(C, 1, K), EntryAt(B, 0, K), static_cast<size_t>(h - 1) * E + 4);
    SetHeader(C, kPageInner, h);
    if ((rc = a_.WritePage(r.node->page, C)) != DbOk) return rc;
    std::memmove(EntryAt(B, 0, K), EntryAt(B, h, K), static_cast<size_t>(d) * E + 4);
    std::memset(Key(B, d), 0, P - (Key(B, d) - B));
    SetHeader(B, kPageInner, d);
    if ((rc = a_.WritePage(r.right, B)) != DbOk) return rc;
    CutBelow(path, r.parent);
    return RefreshFrom(r.parent, r.node->page, A);
  }

  // The largest key under the remaining child: the page's own separator when the last child
  // went (C still holds the page), else found by descending.
  DbErrorCode LargestUnder(const Remnant& r, uint8_t* A, const uint8_t* C,
                           std::vector<uint8_t>* key) {
    if (r.lastGone) {
      const uint8_t* k = C + kPageEntriesOffset + 4;
      key->assign(k, k + K);
      return DbOk;
    }
    return LargestKey(r.child, A, key);
  }

  // Refreshes the separator the parent keeps for its child at position + shift, from the
  // largest key under page.
  DbErrorCode RefreshSeparatorOf(PathNode* parent, int shift, int32_t page, uint8_t* buffer) {
    const int e = parent->position;
    parent->position = e + shift;
    DbErrorCode rc = RefreshFrom(parent, page, buffer);
    parent->position = e;
    return rc;
  }

  IndexAccess& a_;
  const IndexInfo& info_;
  const int K, E, P;
  PageBuffer main_, right_, b_, c_, sep_, inner_;
  // Pages loaded by the walk of FindLeafEntry and NextLeafEntry, sorted: no sound tree leads
  // a walk to one page twice.
  std::vector<int32_t> walked_;
};

}  // namespace

namespace {

// One tree step inside the update bracket; the step's failure wins over the bracket's end.
template <class Step>
DbErrorCode InUpdateBracket(IndexAccess& access, const uint8_t* key, bool convert, Step step) {
  DbErrorCode rc = access.BeginIndexUpdate();
  if (rc != DbOk) return rc;
  DbErrorCode r;
  try {
    std::vector<uint8_t> form;
    if (convert) key = NormaliseTextKey(key, &form, access.Info());
    Tree tree(access);
    r = tree.Init();
    if (r == DbOk) r = step(tree, key);
  } catch (const std::bad_alloc&) {
    r = DbErrOutOfMemory;
  }
  // A removal that found nothing changed nothing; any other failure may have left the tree
  // half changed in the cache, and none of it may reach the file.
  if (r != DbOk && r != DbErrIndexEntryNotFound) access.AbandonUpdate();
  DbErrorCode e = access.EndIndexUpdate();
  return r != DbOk ? r : e;
}

}  // namespace

DbErrorCode InsertKey(IndexAccess& access, const uint8_t* key, int32_t record, bool convert) {
  return InUpdateBracket(access, key, convert,
                         [record](Tree& tree, const uint8_t* k) { return tree.Insert(k, record); });
}

DbErrorCode DeleteKey(IndexAccess& access, const uint8_t* key, int32_t record, bool convert) {
  return InUpdateBracket(access, key, convert,
                         [record](Tree& tree, const uint8_t* k) { return tree.Delete(k, record); });
}

DbErrorCode UpdateKey(IndexAccess& access, const uint8_t* oldKey, const uint8_t* newKey,
                      int32_t record) {
  const IndexInfo& info = access.Info();
  const size_t K = static_cast<size_t>(info.keyLength);
  if (std::memcmp(oldKey, newKey, K) == 0) return DbOk;
  std::vector<uint8_t> oldBuffer, newBuffer;
  try {
    const uint8_t* oldForm = NormaliseTextKey(oldKey, &oldBuffer, info);
    const uint8_t* newForm = NormaliseTextKey(newKey, &newBuffer, info);
    if (std::memcmp(oldForm, newForm, K) == 0) return DbOk;
    DbErrorCode rc = access.BeginIndexUpdate();
    if (rc != DbOk) return rc;
    // A missing old entry does not stop the move; a failed removal does, and takes the whole
    // move back with it.
    DbErrorCode r = DeleteKey(access, oldForm, record, false);
    if (r == DbOk || r == DbErrIndexEntryNotFound) r = InsertKey(access, newForm, record, false);
    if (r != DbOk) access.AbandonUpdate();
    DbErrorCode e = access.EndIndexUpdate();
    return r != DbOk ? r : e;
  } catch (const std::bad_alloc&) {
    return DbErrOutOfMemory;
  }
}

}  // namespace tvdb
