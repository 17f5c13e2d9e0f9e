// The icon cache's lookups and their trace lines. Full caches evict their
// newest entry: the first teams ever seen stay cached for good, and each new
// team from then on takes the last place from the previous newcomer.
#include "icon_cache.h"

#include <iostream>

#include "kit/boot_path.h"
#include "kit/node_info.h"
#include "kit/roster.h"

// The module's debug file, created or emptied at start-up; nothing is ever
// written to it.
static platform::BootFile o = platform::OpenBootFile("/boot/apps/of.icon_cache", 0664);

bool operator==(icon_data& a, icon_data& b) {
    return a.tID == b.tID;
}

void DelBMap(icon_data* i, void* vData) {
    (void)vData;
    if (i->bitmap != NULL)
        delete i->bitmap;
}

IconCache::IconCache(int32 upper) : upperLimit(upper < 1 ? 1 : upper) {}

IconCache::~IconCache() {
    iconInfo.WalkItemsForwards(DelBMap, NULL);
}

BBitmap* IconCache::GetAppIcon(team_id tID) {
    icon_data i;
    i.tID = tID;
    int32 index = iconInfo.GetItemIndex(&i);
    if (index == -1) {
        std::cout << "Cache miss" << std::endl;
        app_info iInfo;
        icon_data nIconInfo;
        nIconInfo.tID = tID;
        // A team that is gone, or an icon that cannot be read, still gets
        // its entry: the fresh bitmap as it was made.
        be_roster->GetRunningAppInfo(tID, &iInfo);
        nIconInfo.bitmap = new BBitmap(BRect(0, 0, 15, 15), B_CMAP8, false, false);
        BNodeInfo::GetTrackerIcon(&iInfo.ref, nIconInfo.bitmap, B_MINI_ICON);
        if (iconInfo.NumItems() == upperLimit) {
            DelBMap(iconInfo.AccessItemAt(iconInfo.NumItems() - 1), NULL);
            iconInfo.RemoveLastItem();
        }
        iconInfo.InsertItem(&nIconInfo);
        if (nIconInfo.bitmap == NULL)
            std::cout << "NULL ICON IN CACHE: Loader" << std::endl;
        return nIconInfo.bitmap;
    }
    std::cout << "Cache Hit" << std::endl;
    icon_data* t = iconInfo.AccessItemAt(index);
    if (t->bitmap == NULL)
        std::cout << "NULL ICON IN CACHE: Cache" << std::endl;
    return t->bitmap;
}

// Nothing calls this. It frees only the entry's list node, not its bitmap,
// which g_cIcon may still be showing.
void IconCache::FlushAppIcon(team_id tID) {
    icon_data i;
    i.tID = tID;
    iconInfo.RemoveItem(&i);
}
