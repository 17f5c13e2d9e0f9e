// The icon cache: each application's 16 x 16 icon, read from its executable
// once per team and kept among a bounded number of entries, the cache owning
// every bitmap it hands out.
#pragma once

#include "kit/bitmap.h"
#include "kit/types.h"
#include "linked_list.h"

// One cache entry; the list copies it byte for byte.
struct icon_data {
    icon_data() : bitmap(NULL) {}  // tID is set by every user

    team_id tID;
    BBitmap* bitmap;  // made and deleted by the cache
};

// Entries match by team alone, so a key holding only a team finds its entry.
bool operator==(icon_data& a, icon_data& b);

// Deletes the entry's bitmap, if any; the entry keeps its pointer. vData is
// ignored: this is a walker callback of the entry list.
void DelBMap(icon_data* i, void* vData);

class IconCache {
public:
    // A limit below 1 is raised to 1.
    explicit IconCache(int32 upper);
    ~IconCache();

    // The icon of `tID`, loaded on the first request for that team. The
    // cache keeps the bitmap: it stays valid until its entry is evicted by a
    // later miss on a full cache, or the cache goes.
    BBitmap* GetAppIcon(team_id tID);
    void FlushAppIcon(team_id tID);

    // Entries own their bitmaps: a copy would delete them twice.
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

private:
    CLinkedList<icon_data> iconInfo;  // oldest first
    int32 upperLimit;
};
