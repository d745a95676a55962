#pragma once
// Values held behind a pointer, so that a type of a lower layer can hold a
// value of a type only a higher layer defines (the document holds the scene
// objects, which belong to core/objects). The lower layer sees a declaration
// of T only: holding, copying, moving and destroying need nothing more, since
// how to copy and delete a T is chosen where the first T is made, where T is
// complete. Reading and writing the value need T complete, as for any value.
//
//   Indirect<T>          always a T (a default T until one is written), copied deeply
//   IndirectOptional<T>  a T or nothing, as std::optional, copied deeply
#include <memory>
#include <utility>

namespace vox {

namespace detail {

// The owner of one T on the heap, with the copy and delete of T chosen when
// it was made.
template <class T>
class IndirectOwner {
public:
    IndirectOwner() noexcept = default;
    IndirectOwner(const IndirectOwner& o) : clone_(o.clone_), p_(o.p_ ? o.clone_(*o.p_) : Owner(nullptr, nullptr)) {}
    IndirectOwner(IndirectOwner&& o) noexcept : clone_(o.clone_), p_(std::move(o.p_)) {}
    IndirectOwner& operator=(const IndirectOwner& o)
    {
        if (this != &o) {
            IndirectOwner copy(o);
            swap(copy);
        }
        return *this;
    }
    IndirectOwner& operator=(IndirectOwner&& o) noexcept
    {
        IndirectOwner moved(std::move(o));
        swap(moved);
        return *this;
    }
    ~IndirectOwner() = default;

    void swap(IndirectOwner& o) noexcept
    {
        std::swap(clone_, o.clone_);
        p_.swap(o.p_);
    }

    T* get() const noexcept { return p_.get(); }
    void reset() noexcept { p_.reset(); }
    // Makes a new T from args in place of the one held (T complete here).
    template <class... Args>
    T& emplace(Args&&... args)
    {
        p_ = Owner(std::make_unique<T>(std::forward<Args>(args)...).release(), &Delete);
        clone_ = &Clone;
        return *p_;
    }

private:
    using Owner = std::unique_ptr<T, void (*)(T*)>;
    static void Delete(T* p) noexcept { std::default_delete<T>()(p); }
    static Owner Clone(const T& t) { return Owner(std::make_unique<T>(t).release(), &Delete); }

    Owner (*clone_)(const T&) = nullptr;
    Owner p_{nullptr, nullptr};
};

} // namespace detail

template <class T>
class Indirect {
public:
    T& operator*() { return Get(); }
    const T& operator*() const { return Get(); }
    T* operator->() { return &Get(); }
    const T* operator->() const { return &Get(); }

private:
    T& Get()
    {
        if (!owner_.get())
            owner_.emplace();
        return *owner_.get();
    }
    const T& Get() const
    {
        if (const T* p = owner_.get())
            return *p;
        static const T kEmpty{};
        return kEmpty;
    }

    detail::IndirectOwner<T> owner_;
};

template <class T>
class IndirectOptional {
public:
    IndirectOptional() noexcept = default;

    bool has_value() const noexcept { return owner_.get() != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    T& operator*() { return *owner_.get(); }
    const T& operator*() const { return *owner_.get(); }
    T* operator->() { return owner_.get(); }
    const T* operator->() const { return owner_.get(); }
    void reset() noexcept { owner_.reset(); }
    template <class... Args>
    T& emplace(Args&&... args)
    {
        return owner_.emplace(std::forward<Args>(args)...);
    }
    IndirectOptional& operator=(const T& t)
    {
        emplace(t);
        return *this;
    }
    IndirectOptional& operator=(T&& t)
    {
        emplace(std::move(t));
        return *this;
    }

private:
    detail::IndirectOwner<T> owner_;
};

} // namespace vox
