#include "platform/host/block_file.h"

#include <new>

namespace varlosk::host {

BlockFile::Transfer BlockFile::read(std::span<std::uint8_t> buffer) {
  if (held_ > 0) {
    if (const HostError error = hand_over(); error != 0) {
      return {0, error};
    }
  }
  if (read_position_ == read_end_) {
    read_position_ = read_end_ = 0;
    // Without a block the read goes straight into the caller's buffer.
    if (!has_block()) {
      return read_from_host(buffer);
    }
    const Transfer got = read_from_host({block_.get(), block_size});
    if (got.error != 0) {
      return {0, got.error};
    }
    read_end_ = got.count;
  }
  return {take_held_bytes(buffer), 0};
}

BlockFile::Transfer BlockFile::write(std::span<const std::uint8_t> bytes, HandOver hand_over_now) {
  changed_ = true;
  if (kind_ == Kind::disk && read_position_ != read_end_) {
    if (const HostError error = drop_read_ahead(); error != 0) {
      return {0, error};
    }
  }
  if (writes_ == Writes::immediate || !has_block()) {
    return write_to_host(bytes);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Bytes left held by a failed hand-over go first, and nothing more is gathered.
    if (held_ > 0 && !gathering_) {
      if (const HostError error = hand_over(); error != 0) {
        return {done, error};
      }
    }
    const std::size_t chunk = std::min(bytes.size() - done, block_size - held_);
    if (!has_room_for(chunk)) {
      return write_unreserved(bytes.subspan(done), done);
    }
    std::memcpy(block_.get() + held_, bytes.data() + done, chunk);
    held_ += chunk;
    done += chunk;
    if (held_ == block_size) {
      if (const Transfer handed = hand_over_answering(chunk); handed.error != 0) {
        return {done - chunk + handed.count, handed.error};
      }
    }
  }
  if (hand_over_now == HandOver::now && held_ > 0) {
    // This call's bytes still held are those after the last block it filled.
    const std::size_t own = std::min(held_, bytes.size());
    if (const Transfer handed = hand_over_answering(own); handed.error != 0) {
      return {done - own + handed.count, handed.error};
    }
  }
  return {done, 0};
}

bool BlockFile::reserve_room(std::size_t count) {
  if (!gathering_) {
    return false;
  }
  const Room room = reserve(count);
  if (room.answer == Room::Answer::unsupported) {
    gathering_ = false;
  }
  room_ahead_ = room.answer == Room::Answer::reserved ? room.ahead : 0;
  return room.answer == Room::Answer::reserved;
}

// No room to hold the rest of a call's bytes, `done` of them gathered: what is held and
// the rest go to the disk now, so that this call takes what fits and meets the failure
// itself.
BlockFile::Transfer BlockFile::write_unreserved(std::span<const std::uint8_t> bytes,
                                                std::size_t done) {
  if (held_ > 0) {
    if (const HostError error = hand_over(); error != 0) {
      gathering_ = false;
      return {done, error};
    }
  }
  const Transfer through = write_making_room(bytes);
  wrote_unreserved(through.count);
  return {done + through.count, through.error};
}

// A write that finds the disk full tries once more when the host has made room. The host
// is asked once: while it makes room, this file hands nothing over (the host may free room
// by handing over the other files' blocks, and they may ask it for room in turn).
BlockFile::Transfer BlockFile::write_making_room(std::span<const std::uint8_t> bytes) {
  const Transfer written = write_to_host(bytes);
  if (written.error == 0 || making_room_ != 0) {
    return written;
  }
  making_room_ = written.error;
  const bool made = made_room_after(written.error);
  making_room_ = 0;
  if (!made) {
    return written;
  }
  const Transfer again = write_to_host(bytes.subspan(written.count));
  return {written.count + again.count, again.error};
}

// The held bytes to the host, the last `own` of them this call's: how many of those the
// host took. The failure belongs to this call. The bytes of earlier calls, which DOS has
// acknowledged, that the host did not take are kept for the next write, cut or close, and
// nothing more is gathered, since the host's reservation was no guarantee (a copy-on-write
// file system can fail a write into reserved room).
BlockFile::Transfer BlockFile::hand_over_answering(std::size_t own) {
  const std::size_t earlier = held_ - own;
  const Transfer handed = hand_block_to_host();
  if (handed.error == 0) {
    return handed;
  }
  if (handed.count >= earlier) {
    held_ = 0;
    return {handed.count - earlier, handed.error};
  }
  held_ = earlier - handed.count;
  gathering_ = false;
  return {0, handed.error};
}

BlockFile::Transfer BlockFile::hand_block_to_host() {
  const Transfer handed = write_making_room({block_.get(), held_});
  held_ -= handed.count;
  if (held_ > 0) {
    std::memmove(block_.get(), block_.get() + handed.count, held_);
  }
  room_ahead_ -= std::min(room_ahead_, handed.count);
  return handed;
}

HostError BlockFile::hand_over() {
  if (held_ == 0) {
    return 0;
  }
  // Asked from within this file's own hand-over, whose bytes are not yet settled.
  if (making_room_ != 0) {
    return making_room_;
  }
  return hand_block_to_host().error;
}

HostError BlockFile::cut() {
  if (kind_ != Kind::disk) {
    return 0;
  }
  changed_ = true;
  if (const HostError error = read_position_ != read_end_ ? drop_read_ahead() : hand_over();
      error != 0) {
    return error;
  }
  return cut_at_position();
}

HostError BlockFile::close() {
  const HostError handed_over = hand_over();
  held_ = 0;
  const HostError closed = close_host_file();
  return handed_over != 0 ? handed_over : closed;
}

void BlockFile::discard_input() {
  if (kind_ == Kind::character_device) {
    read_position_ = read_end_ = 0;
  }
}

bool BlockFile::has_block() {
  if (!block_ && !without_block_) {
    block_.reset(new (std::nothrow) std::uint8_t[block_size]);
    without_block_ = !block_;
  }
  return block_ != nullptr;
}

HostError BlockFile::drop_read_ahead() {
  const std::size_t unread = read_end_ - read_position_;
  read_position_ = read_end_ = 0;
  return move_back(unread);
}

} // namespace varlosk::host
