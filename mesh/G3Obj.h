// Root of every mesh element and of the shell: id, flags with the shared
// marks, the scratch link, named extended data, and the records that the
// registered element observers (G3ExDataProvider) keep per element.
#ifndef TRELVIK_MESH_G3OBJ_H
#define TRELVIK_MESH_G3OBJ_H

#include <cstdint>
#include <map>

#include <trelvik/foundation/GObj.h>
#include <trelvik/foundation/TrelvikExport.h>
#include <trelvik/mesh/CExData.h>

class GArrayCollection;
class G3Obj;

// Observer of elements that keeps one record (an opaque pointer) per element
// in the element's record map. The versions here do nothing. Providers are
// registered with G3Obj::AddProvider and informed by the broadcasts of G3Obj.
class TRELVIK_API G3ExDataProvider {
public:
    // Frees one record (it may be null).
    virtual void DeleteData(void* record);
    // A new element has been created: give it a record built from the
    // provider's current value.
    virtual void OnOpen(G3Obj* element);
    // Load the provider's current value from the element's record; a null
    // element resets the current value.
    virtual void OnSet(G3Obj* element);
    // Transform the element's record.
    virtual void OnTransform(G3Obj* element, double matrix[4][4]);
    // Give destination a copy of source's record.
    virtual void OnCopy(G3Obj* destination, G3Obj* source);
};

// Records of one element, ordered by provider address.
typedef std::map<G3ExDataProvider*, void*> G3OutExDataMap;

// Flag bits shared by every element (the classes use the low bits for their
// own flags). The transient marks are cleared again by the operation that
// sets them. G3OBJ_USED is the mark of the sweeps that delete unreferenced
// normals and texture coordinates.
constexpr long G3OBJ_USED = 0x00400000L;
constexpr long G3OBJ_MARK4 = 0x00800000L;
constexpr long G3OBJ_MARK3 = 0x01000000L;
constexpr long G3OBJ_MARK2 = 0x04000000L;
constexpr long G3OBJ_MARK = 0x08000000L;
constexpr long G3OBJ_SELECTED = 0x10000000L;

// Answers of G3Obj::GetObjectType.
constexpr int G3OBJ_TYPE_ELEMENT = 0;
constexpr int G3OBJ_TYPE_POLYEDGE = 1;
constexpr int G3OBJ_TYPE_SURFACE = 2;
constexpr int G3OBJ_TYPE_FACET = 4;

class TRELVIK_API G3Obj : public GObj {
public:
    explicit G3Obj(unsigned long tag = 0);
    // Takes id, flags, scratch link and lock byte and shares the extended
    // data store; the copy starts without provider records.
    G3Obj(const G3Obj& other);
    // Takes id, flags, scratch link and lock byte and shares the extended
    // data store; this element's provider records stay as they were.
    G3Obj& operator=(const G3Obj& other);
    // Passes every record to its provider's DeleteData, then frees the record
    // map and releases the extended data.
    ~G3Obj() override;

    // Copies id, flags and scratch link from other (a G3Obj; anything else
    // is ignored) and shares its extended data store. The lock byte and the
    // provider records are not copied.
    void Copy(GObj* other) override;
    // The same copy from an element known to be one, without the run-time
    // test of its kind.
    void CopyElement(const G3Obj& other);
    virtual double HashCode();      // 0.0
    virtual const char* ToString(); // null
    // G3OBJ_TYPE_ELEMENT for a plain element; G3PolyEdge, G3Surface and
    // G3Facet answer their own G3OBJ_TYPE_ value.
    virtual int GetObjectType();

    // Shells keep the id equal to the element's index in its pool.
    void SetId(long id) { m_Id = static_cast<std::int32_t>(id); }
    long GetId() const { return m_Id; }

    long GetFlags() const { return m_Flags; }
    void SetFlags(long flags) { m_Flags = static_cast<std::int32_t>(flags); }
    void ClearFlags(long mask) { m_Flags &= ~static_cast<std::int32_t>(mask); }

    void SetMark() { SetBits(G3OBJ_MARK); }
    void ClearMark() { ClearFlags(G3OBJ_MARK); }
    bool GetMark() const { return HasBits(G3OBJ_MARK); }
    void SetMark2() { SetBits(G3OBJ_MARK2); }
    void ClearMark2() { ClearFlags(G3OBJ_MARK2); }
    bool GetMark2() const { return HasBits(G3OBJ_MARK2); }
    void SetMark3() { SetBits(G3OBJ_MARK3); }
    void ClearMark3() { ClearFlags(G3OBJ_MARK3); }
    bool GetMark3() const { return HasBits(G3OBJ_MARK3); }
    void SetMark4() { SetBits(G3OBJ_MARK4); }
    void ClearMark4() { ClearFlags(G3OBJ_MARK4); }
    bool GetMark4() const { return HasBits(G3OBJ_MARK4); }
    void SetSelected() { SetBits(G3OBJ_SELECTED); }
    void ClearSelected() { ClearFlags(G3OBJ_SELECTED); }
    bool GetSelected() const { return HasBits(G3OBJ_SELECTED); }

    // Scratch link: untyped, not owned; it means something only while the
    // operation that set it runs.
    void SetExData(GObj* link) { m_pExData = link; }
    GObj* GetExData() const { return m_pExData; }

    CExData& GetExtendedData() { return m_ExtendedData; }
    const CExData& GetExtendedData() const { return m_ExtendedData; }

    // Provider records. SetOutExData overwrites an earlier record of p
    // without DeleteData; the map is made on first use.
    void SetOutExData(G3ExDataProvider* p, void* record);
    void* GetOutExData(G3ExDataProvider* p) const;
    // True once the record map exists, even if it holds only null records.
    bool IsOutExDataExist() const { return m_pOutExData != nullptr; }
    // Passes every record, in map order, to its provider's DeleteData (null
    // records included) and sets it to null; the entries stay.
    void RemoveExData();
    // Passes p's record to p's DeleteData and sets it to null; nothing when
    // there is no such entry.
    void RemoveExData(G3ExDataProvider* p);
    // For every provider with a record on source, in map order: OnCopy(this,
    // source).
    void CopyExData(G3Obj* source);
    const G3OutExDataMap* GetOutExDataMap() const { return m_pOutExData; }

    // The lock byte silences ProviderOpenExData called on this object.
    void LockExDataProvider() { m_bProviderLock = true; }
    void UnLockExDataProvider() { m_bProviderLock = false; }
    bool IsExDataProviderLocked() const { return m_bProviderLock; }

    // Broadcasts to the registered providers, from list index 0 upwards.
    // OnOpen(element), unless this object's lock byte is set.
    void ProviderOpenExData(G3Obj* element);
    // OnSet(element), whatever the lock; element may be null.
    static void ProviderSetExData(G3Obj* element);
    // OnTransform(element, matrix).
    static void ProviderTransformExData(G3Obj* element, double matrix[4][4]);

    // The list of registered providers (entries are G3ExDataProvider*
    // stored as GObj*; read them with GetProvider). It does not own them.
    static GArrayCollection* GetProviderList();
    // Appends p without a duplicate test; providers register themselves on
    // first use when GetProviderId answers -1.
    static void AddProvider(G3ExDataProvider* p);
    // The provider at index (not tested against the size).
    static G3ExDataProvider* GetProvider(long index);
    // Index of the first entry equal to p, from index 0; -1 when none.
    static long GetProviderId(G3ExDataProvider* p);
    // Number of registered providers.
    static long GetProviderCount();
    // Removes the first entry equal to p; the last entry moves into its
    // place. False when p is not registered. Acts on the list only.
    static bool RemoveExDataProvider(G3ExDataProvider* p);

protected:
    void SetBits(long mask) { m_Flags |= static_cast<std::int32_t>(mask); }
    bool HasBits(long mask) const { return (m_Flags & static_cast<std::int32_t>(mask)) != 0; }

    // Every mesh element carries these, so their order keeps the record
    // free of holes: the id sits in the tail of GObj's tag word and the lock
    // byte beside the flags.
    std::int32_t m_Id;
    std::int32_t m_Flags;
    bool m_bProviderLock;
    GObj* m_pExData;
    CExData m_ExtendedData;
    G3OutExDataMap* m_pOutExData;
};

#endif
