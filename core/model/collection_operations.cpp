/*
 * Makes, edits, moves and deletes collections in the store, and files cards in them. The new state
 * goes into the store first and the event that announces it is emitted after. Records in the lists
 * are shared and const, so an edit copies the record, changes the copy and sets a new list.
 * editCollection does this for updates and moves, and subtreeOf supplies the ids that a move must
 * refuse as parents and a deletion must remove.
 */
#include "core/model/collection_operations.hpp"

#include "core/base/uuid.hpp"

#include <set>

namespace tamble::model {

using base::Json;

namespace {

CollectionPtr findCollection(const Store& store, std::string_view id) {
    for (const CollectionPtr& collection : store.data().collections) {
        if (collection->id == id) {
            return collection;
        }
    }
    return nullptr;
}

// The collection and every collection under it.
std::set<std::string> subtreeOf(const RecordList<Collection>& collections, std::string_view rootId) {
    std::set<std::string> subtree{std::string(rootId)};
    bool grew = true;
    // A child may stand before its parent in the list, so one pass is not enough. With C under B,
    // B under A and the list C, B, the first pass from A adds B, the second adds C, and the third
    // adds nothing and ends the loop.
    while (grew) {
        grew = false;
        for (const CollectionPtr& collection : collections) {
            if (collection->parentId && subtree.contains(*collection->parentId) &&
                subtree.insert(collection->id).second) {
                grew = true;
            }
        }
    }
    return subtree;
}

// Does nothing for an id that is not in the list; callers check with findCollection before they
// announce a change.
void editCollection(Store& store, std::string_view id, const std::function<void(Collection&)>& edit) {
    const RecordList<Collection>& collections = store.data().collections;
    for (std::size_t collectionIdx = 0; collectionIdx < collections.size(); ++collectionIdx) {
        if (collections[collectionIdx]->id == id) {
            Collection next = *collections[collectionIdx];
            edit(next);
            next.updatedAt = store.clock().nowIso();
            store.setCollections(
                collections.set(collectionIdx, std::make_shared<const Collection>(std::move(next))));
            return;
        }
    }
}

} // namespace

Collection createCollection(Store& store, const CollectionCreation& creation) {
    Collection collection;
    collection.id = base::mintUuid();
    collection.ownerId = creation.ownerId;
    collection.name = creation.name.value_or(std::string(kDefaultCollectionName));
    collection.parentId = creation.parentId;
    collection.sortOrder = static_cast<double>(store.data().collections.size());
    collection.createdAt = store.clock().nowIso();
    collection.updatedAt = collection.createdAt;
    store.setCollections(store.data().collections.pushBack(std::make_shared<const Collection>(collection)));
    store.emitMutation(events::collectionCreated(collection));
    return collection;
}

void updateCollection(Store& store, std::string_view collectionId, std::optional<std::string> name,
                      std::optional<std::string> color) {
    if (!findCollection(store, collectionId) || (!name && !color)) {
        return;
    }
    editCollection(store, collectionId, [&](Collection& collection) {
        if (name) {
            collection.name = *name;
        }
        if (color) {
            collection.color = color;
        }
    });
    // Looked up again because the edit stored a new record. The event carries both name and
    // colour, even when only one of them was given.
    const CollectionPtr updated = findCollection(store, collectionId);
    store.emitMutation(events::collectionUpdated(
        collectionId,
        Json{{"name", updated->name}, {"color", updated->color ? Json(*updated->color) : Json(nullptr)}}));
}

bool moveCollection(Store& store, std::string_view collectionId, std::optional<std::string> parentId) {
    const CollectionPtr collection = findCollection(store, collectionId);
    // subtreeOf counts the collection itself, so it is refused as its own parent too. With A over
    // B over C, moving A under C is refused, since {A, B, C} holds C; moving C under A is allowed.
    if (!collection || collection->parentId == parentId ||
        (parentId && subtreeOf(store.data().collections, collectionId).contains(*parentId))) {
        return false;
    }
    editCollection(store, collectionId, [&](Collection& moved) { moved.parentId = parentId; });
    store.emitMutation(events::collectionUpdated(
        collectionId, Json{{"parentId", parentId ? Json(*parentId) : Json(nullptr)}}));
    return true;
}

void deleteCollection(Store& store, std::string_view collectionId) {
    if (!findCollection(store, collectionId)) {
        return;
    }
    const std::set<std::string> gone = subtreeOf(store.data().collections, collectionId);
    store.batchMutations([&] {
        std::vector<std::string> released;
        const RecordList<Media>& cards = store.data().media;
        RecordList<Media> next = cards;
        for (std::size_t cardIdx = 0; cardIdx < cards.size(); ++cardIdx) {
            // The field has two levels: the outer one says whether it is present, the inner one
            // whether it names a collection. A released card keeps the outer level and empties the
            // inner.
            const auto& held = cards[cardIdx]->collectionId;
            if (held && *held && gone.contains(**held)) {
                Media card = *cards[cardIdx];
                card.collectionId = std::optional<std::optional<std::string>>(std::optional<std::string>());
                released.push_back(card.id);
                next = next.set(cardIdx, std::make_shared<const Media>(std::move(card)));
            }
        }
        store.setMedia(std::move(next));
        for (const auto& mediaId : released) {
            store.emitMutation(events::mediaCollectionChanged(mediaId, std::nullopt));
        }
        store.setCollections(store.data().collections.filter(
            [&](const CollectionPtr& collection) { return !gone.contains(collection->id); }));
        // One event names the top of the deleted subtree; the collections under it get none of
        // their own.
        store.emitMutation(events::collectionDeleted(collectionId));
    });
}

void setMediaCollection(Store& store, std::string_view mediaId, std::optional<std::string> collectionId) {
    if (store.editMedia(mediaId, [&](Media& card) {
            card.collectionId = std::optional<std::optional<std::string>>(collectionId);
        })) {
        store.emitMutation(events::mediaCollectionChanged(mediaId, std::move(collectionId)));
    }
}

} // namespace tamble::model
