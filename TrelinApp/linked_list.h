// The program's own doubly linked list: CLinkedList keeps byte-for-byte
// copies of plain records in nodes it allocates, appends at the tail, and
// finds items by position (0 at the head) or by the item's operator==.
// GetItemIndex traces every node it passes over on standard output.
#pragma once

#include <cstring>
#include <iostream>
#include <type_traits>

#include "kit/types.h"

template <class T>
struct dbl_lnk_node {
    // `d` must point to a valid item; its bytes are copied into `data`.
    dbl_lnk_node(T* d, dbl_lnk_node* p, dbl_lnk_node* n) : data(), prev(p), next(n) {
        std::memcpy(static_cast<void*>(&data), d, sizeof(T));
    }

    T data;
    dbl_lnk_node* prev;  // null for the first node
    dbl_lnk_node* next;  // null for the last node
};

// Items are copied as raw bytes, so only plain records may be stored, and
// operator== is always applied with the stored item on the left. Pointer
// arguments other than GetItemIndex's must point to a valid item. Absence is
// a result: -1 for a position, null for a pointer, false for a removal; the
// by-value getters return the spare item `tErr` and raise the error flag.
// One thread at a time.
template <class T>
class CLinkedList {
    static_assert(std::is_trivially_copyable_v<T>, "items are copied byte for byte");

public:
    using node = dbl_lnk_node<T>;

    CLinkedList() : headNode(nullptr), tailNode(nullptr), count(0), error(false), tErr() {}
    CLinkedList(CLinkedList& list) : CLinkedList() { AppendAll(list); }
    ~CLinkedList() { RemoveAllItems(); }
    CLinkedList operator=(CLinkedList& list) {
        if (&list != this) {
            RemoveAllItems();
            AppendAll(list);
        }
        return *this;
    }

    // Appends a copy of `*item`; only the node's allocation can fail, and
    // then the list is left as it was.
    void InsertItem(T* item) {
        node* n = new node(item, tailNode, nullptr);
        if (tailNode == nullptr) {
            headNode = n;
        } else {
            tailNode->next = n;
        }
        tailNode = n;
        count++;
    }
    // Inserts a copy so that it ends up at `index`; `count` appends.
    bool InsertItemAt(T* item, int32 index) {
        if (index < 0 || index > count)
            return false;
        AttachNodeAt(new node(item, nullptr, nullptr), index);
        return true;
    }
    void InsertItem(T item) { InsertItem(&item); }
    bool InsertItemAt(T item, int32 index) { return InsertItemAt(&item, index); }

    // Removes the first stored item equal to `*item`.
    bool RemoveItem(T* item) { return Free(Unlink(FindNode(item))); }
    bool RemoveItem(T item) { return RemoveItem(&item); }
    bool RemoveItemAt(int32 index) { return Free(Unlink(NodeAt(index))); }
    bool RemoveLastItem() { return RemoveItemAt(count - 1); }
    bool RemoveFirstItem() { return RemoveItemAt(0); }
    void RemoveAllItems() {
        node* n = headNode;
        while (n != nullptr) {
            node* next = n->next;
            delete n;
            n = next;
        }
        tailNode = nullptr;
        headNode = nullptr;
        count = 0;
        error = false;
    }

    // Pointers into the list's own copies, valid until their node goes.
    T* AccessItem(T* item) { return DataOf(FindNode(item)); }
    T* AccessItem(T item) { return AccessItem(&item); }
    T* AccessItemAt(int32 index) { return DataOf(NodeAt(index)); }

    T GetItem(T* item) { return CopyOf(FindNode(item)); }
    T GetItem(T item) { return GetItem(&item); }
    T GetItemAt(int32 index) { return CopyOf(NodeAt(index)); }
    T operator[](int32 index) { return GetItemAt(index); }

    // The next node is read after Func returns: Func may change its item but
    // must not remove it.
    void WalkItemsForwards(void (*Func)(T*, void*), void* data) {
        for (node* n = headNode; n != nullptr; n = n->next)
            Func(&n->data, data);
    }
    void WalkItemsBackwards(void (*Func)(T*, void*), void* data) {
        for (node* n = tailNode; n != nullptr; n = n->prev)
            Func(&n->data, data);
    }

    // Moves put the item at `index` counted after the move; a missing item
    // or a position outside the list changes nothing.
    void MoveTo(T* item, int32 index) { MoveNode(FindNode(item), index); }
    void MoveTo(T item, int32 index) { MoveTo(&item, index); }
    void MoveToIndex(int32 from, int32 to) { MoveNode(NodeAt(from), to); }
    void MoveToFront(T* item) { MoveTo(item, 0); }
    void MoveToFront(T item) { MoveToFront(&item); }
    void MoveToFrontIndex(int32 index) { MoveToIndex(index, 0); }
    void MoveToBack(T* item) { MoveTo(item, count - 1); }
    void MoveToBack(T item) { MoveToBack(&item); }
    void MoveToBackIndex(int32 index) { MoveToIndex(index, count - 1); }

    // Detached nodes leave the list, unlinked, and belong to the caller until
    // attached again; null when there is no such node in this list.
    node* DetachItem(T* item) { return Unlink(FindNode(item)); }
    node* DetachNode(node* n) {
        node* cursor = headNode;
        while (cursor != nullptr && cursor != n)
            cursor = cursor->next;
        return Unlink(cursor);
    }
    node* DetachNodeAt(int32 index) { return Unlink(NodeAt(index)); }
    void AttachNode(node* n) { AttachNodeAt(n, count); }
    // `n` must be detached; a null node or a position outside 0..count
    // attaches nothing.
    void AttachNodeAt(node* n, int32 index) {
        if (n == nullptr || index < 0 || index > count)
            return;
        node* after = index == count ? nullptr : NodeAt(index);
        node* before = after == nullptr ? tailNode : after->prev;
        n->prev = before;
        n->next = after;
        if (before == nullptr) {
            headNode = n;
        } else {
            before->next = n;
        }
        if (after == nullptr) {
            tailNode = n;
        } else {
            after->prev = n;
        }
        count++;
    }

    // Position of the first stored item equal to `*item`, or -1. Prints one
    // line per node passed over: the number passed so far.
    int32 GetItemIndex(T* item) {
        if (item == nullptr)
            return -1;
        int32 counter = 0;
        node* cursor = headNode;
        while (cursor != nullptr && !(cursor->data == *item)) {
            counter++;
            cursor = cursor->next;
            std::cout << counter << std::endl;
        }
        return cursor != nullptr ? counter : -1;
    }
    int32 NumItems() { return count; }
    bool Error() { return error; }

protected:
    node* headNode;
    node* tailNode;
    int32 count;
    bool error;
    T tErr;

private:
    void AppendAll(CLinkedList& list) {
        for (node* n = list.headNode; n != nullptr; n = n->next)
            InsertItem(&n->data);
    }
    // The first node whose item equals `*item`, without a trace.
    node* FindNode(T* item) {
        node* n = headNode;
        while (n != nullptr && !(n->data == *item))
            n = n->next;
        return n;
    }
    node* NodeAt(int32 index) {
        if (index < 0 || index >= count)
            return nullptr;
        node* n = headNode;
        for (int32 position = 0; position != index; position++)
            n = n->next;
        return n;
    }
    // Takes a node of this list out of it; null stays null.
    node* Unlink(node* n) {
        if (n == nullptr)
            return nullptr;
        if (n == headNode) {
            headNode = n->next;
        } else {
            n->prev->next = n->next;
        }
        if (n == tailNode) {
            tailNode = n->prev;
        } else {
            n->next->prev = n->prev;
        }
        n->prev = nullptr;
        n->next = nullptr;
        count--;
        return n;
    }
    bool Free(node* n) {
        if (n == nullptr)
            return false;
        delete n;
        return true;
    }
    void MoveNode(node* n, int32 index) {
        if (n == nullptr || index < 0 || index >= count)
            return;
        AttachNodeAt(Unlink(n), index);
    }
    T* DataOf(node* n) { return n != nullptr ? &n->data : nullptr; }
    T CopyOf(node* n) {
        error = n == nullptr;
        return n != nullptr ? n->data : tErr;
    }
};
