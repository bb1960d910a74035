#pragma once
// The toolkit's growable array: elements by value, indexed from 0.
#include "platform/WinTypes.h"

#include <cstddef>
#include <utility>
#include <vector>

template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
public:
    CArray() = default;
    CArray(const CArray&) = delete;
    CArray& operator=(const CArray&) = delete;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_data.empty(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }

    // New elements are value-initialised; a size of 0 releases the storage.
    void SetSize(INT_PTR newSize)
    {
        if (newSize <= 0) {
            RemoveAll();
            return;
        }
        m_data.resize(static_cast<std::size_t>(newSize));
    }
    // Empties the array and releases its storage.
    void RemoveAll() { std::vector<TYPE>().swap(m_data); }

    // Returns the new element's index.
    INT_PTR Add(ARG_TYPE element)
    {
        m_data.push_back(element);
        return GetSize() - 1;
    }

    const TYPE& GetAt(INT_PTR index) const { return m_data.at(static_cast<std::size_t>(index)); }
    TYPE& GetAt(INT_PTR index) { return m_data.at(static_cast<std::size_t>(index)); }
    TYPE& ElementAt(INT_PTR index) { return GetAt(index); }
    void SetAt(INT_PTR index, ARG_TYPE element) { GetAt(index) = element; }
    const TYPE& operator[](INT_PTR index) const { return GetAt(index); }
    TYPE& operator[](INT_PTR index) { return GetAt(index); }

    // The storage, valid until the size changes.
    const TYPE* GetData() const { return m_data.data(); }
    TYPE* GetData() { return m_data.data(); }

private:
    std::vector<TYPE> m_data;
};
