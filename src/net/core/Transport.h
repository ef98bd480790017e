// How a client reaches the relay: the in-process hub or ENet over UDP. The client library sees only this
// interface, so everything above it behaves the same on both.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sv::net {

// Receives what a transport delivers. Calls happen inside ClientTransport::Poll, in arrival order; the
// packet bytes are transient. A handler may call Send and Close.
class TransportSink {
 public:
  virtual ~TransportSink() = default;
  virtual void OnConnected() = 0;
  // The link is gone: refused, timed out, closed by the relay. Nothing more arrives after it.
  virtual void OnDisconnected(const std::string& reason) = 0;
  virtual void OnPacket(std::span<const uint8_t> packet) = 0;
};

class ClientTransport {
 public:
  virtual ~ClientTransport() = default;
  // Reliable packets arrive once and in the order sent; unreliable ones may be lost, and an older one
  // never arrives after a newer one. Sending before OnConnected or after a disconnect drops the packet.
  virtual void Send(std::span<const uint8_t> packet, bool reliable) = 0;
  // Delivers everything that has arrived by `now` (the caller's real time in seconds).
  virtual void Poll(double now, TransportSink& sink) = 0;
  // After OnDisconnected: the relay ended the link on purpose (it shut down, or cut this client off),
  // so there is no team to rejoin; false for a link that dropped.
  virtual bool EndedByRelay() const { return false; }
  // Puts queued packets on the wire without waiting for the next Poll.
  virtual void Flush() {}
  // Ends the link politely, which the relay takes as a leave (no slot is kept); no events follow.
  virtual void Close() = 0;
};

}  // namespace sv::net
