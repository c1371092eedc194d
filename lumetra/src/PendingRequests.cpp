/*
 * A singly linked first-in, first-out list. push appends a node allocated with nothrow new at the
 * tail. pop unlinks the head node, moves its request out and frees the node.
 */
#include "PendingRequests.h"

#include <new>
#include <utility>

struct PendingRequests::Node {
    Request request;
    Node* next;
};

bool PendingRequests::push(Request&& request) noexcept {
    Node* const node = new (std::nothrow) Node{std::move(request), nullptr};
    if (node == nullptr) {
        return false;
    }
    (tail == nullptr ? head : tail->next) = node;
    tail = node;
    return true;
}

PendingRequests::Request PendingRequests::pop() noexcept {
    Node* const oldest = head;
    head = oldest->next;
    if (head == nullptr) {
        tail = nullptr;
    }
    Request request(std::move(oldest->request));
    delete oldest;
    return request;
}
