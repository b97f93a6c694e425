// Reading a text piece by piece: the buffers it arrives into, files as sources,
// and lines.
#include "stream/FileInput.h"

#include "stream/Descriptor.h"
#include "stream/Interrupt.h"
#include "stream/OpenFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace quib {
namespace {

/// The first piece is small, so that a text that is wrong from its start costs
/// little; later ones grow up to a size that keeps the cost of a read call
/// small and a piece in the processor's caches while it is checked and parsed.
constexpr std::size_t kFirstPiece = 64 * 1024;
constexpr std::size_t kLargestPiece = 1 << 20;
/// A buffer that must be replaced grows up to this; the pending text decides
/// beyond it.
constexpr std::size_t kLargestGrowth = 64 << 20;

/// An open file as a source. A regular file that delivers less than asked
/// once its size is in has ended: no further read is needed to see its end.
/// (One read delivers at most 2 GiB less a page, so a larger file comes in
/// parts.) Files that show size 0, such as those of /proc, may deliver their
/// text in parts, so they are read until a read returns nothing.
class FileSource final : public ByteSource {
public:
  explicit FileSource(OpenedFile file) : file_(std::move(file)) {}

  long read(char *data, std::size_t size) override {
    if (ended_)
      return 0;
    const long n = detail::readSome(file_.descriptor.get(), data, size);
    if (n > 0) {
      read_ += static_cast<std::uint64_t>(n);
      ended_ = file_.size > 0 && static_cast<std::size_t>(n) < size && read_ >= file_.size;
    }
    return n;
  }
  std::size_t sizeHint() const override { return static_cast<std::size_t>(file_.size); }

private:
  OpenedFile file_;
  std::uint64_t read_ = 0;
  bool ended_ = false;
};

} // namespace

/// Memory that text is written into once and then only read; it never moves
/// while anything points into it. Not a std::string: filling hundreds of
/// megabytes with zeros before reading over them would cost more than the read
/// itself. A small buffer comes from the heap, which is cheaper to get for the
/// thousands of small files of a large collection; a large one is a mapping
/// of anonymous memory whose pages are set up piece by piece, each piece's in
/// one call right before it is read (cheaper than a fault for each page), so
/// that a file read only in part costs memory only for that part. (Huge pages
/// were tried: when memory is fragmented, getting them costs more than they save.)
class TextInput::Buffer {
public:
  /// A buffer of `capacity` bytes; null when the memory cannot be had.
  static std::shared_ptr<Buffer> create(std::size_t capacity) {
    auto buffer = std::make_shared<Buffer>();
    return buffer->grow(capacity, 0) ? buffer : nullptr;
  }

  Buffer() = default;
  ~Buffer() {
    if (mapped_)
      ::munmap(data_, capacity_);
    else
      std::free(data_);
  }
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;

  [[nodiscard]] char *data() const { return data_; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }

  /// Sets up the pages of [from, to) to be written. Heap memory is set up
  /// too when the range spans a few pages: the heap hands out fresh pages for
  /// the text of a collection of files that the run holds at once.
  void prepare(std::size_t from, std::size_t to) const {
    if (from >= to || (!mapped_ && to - from < kFewPages))
      return;
    // The page that holds `from` is whole: a buffer on the heap shares it.
    const auto first = reinterpret_cast<std::uintptr_t>(data_ + from) / kPage * kPage;
    const auto end = reinterpret_cast<std::uintptr_t>(data_ + to);
    // Where the system cannot do it (before Linux 5.14), each page faults in.
    (void)::madvise(reinterpret_cast<void *>(first), end - first, MADV_POPULATE_WRITE);
  }

  /// Grows to at least `capacity` bytes, moving the `used` bytes it holds;
  /// false when the memory cannot be had. Only while nothing points into it.
  [[nodiscard]] bool grow(std::size_t capacity, std::size_t used) {
    if (capacity >= kMapThreshold) {
      capacity = (capacity + kPage - 1) / kPage * kPage;
      if (mapped_) {
        void *grown = ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
        if (grown == MAP_FAILED)
          return false;
        data_ = static_cast<char *>(grown);
        capacity_ = capacity;
        return true;
      }
      void *grown = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (grown != MAP_FAILED) {
        if (used != 0)
          std::memcpy(grown, data_, used);
        std::free(data_);
        data_ = static_cast<char *>(grown);
        capacity_ = capacity;
        mapped_ = true;
        return true;
      }
      // Out of mappings (there is a limit per process): the heap will do.
    }
    auto *grown = static_cast<char *>(std::realloc(data_, capacity));
    if (grown == nullptr)
      return false;
    data_ = grown;
    capacity_ = capacity;
    return true;
  }

private:
  static constexpr std::size_t kMapThreshold = 1 << 20;
  static constexpr std::size_t kPage = 4096;
  static constexpr std::size_t kFewPages = 4 * kPage;

  char *data_ = nullptr;
  std::size_t capacity_ = 0;
  bool mapped_ = false;
};

TextInput::TextInput(std::unique_ptr<ByteSource> source, const Codec &codec, std::string path)
    : source_(std::move(source)), decoder_(codec.newDecoder()), path_(std::move(path)),
      pieceSize_(kFirstPiece) {}
TextInput::TextInput(TextInput &&) noexcept = default;
TextInput &TextInput::operator=(TextInput &&) noexcept = default;
TextInput::~TextInput() = default;

std::string_view TextInput::text() const {
  return buffer_ ? std::string_view(buffer_->data(), textEnd_) : std::string_view();
}

std::vector<std::shared_ptr<const void>> TextInput::storage() const {
  std::vector<std::shared_ptr<const void>> owners(earlierBuffers_.begin(), earlierBuffers_.end());
  if (buffer_)
    owners.push_back(buffer_);
  return owners;
}

bool TextInput::readMore(std::size_t keep, std::size_t atLeast) {
  pollInterrupt();
  const std::size_t kept = base_ + keep; // offsets in the whole text stay put
  const std::size_t arrived = base_ + textEnd_;
  while (source_ && base_ + textEnd_ - arrived < atLeast)
    readPiece(kept - base_);
  if (base_ + textEnd_ > arrived)
    return true;
  if (failure_)
    throw *failure_;
  return false;
}

void TextInput::readPiece(std::size_t keep) {
  if (!buffer_) {
    // A regular file fits as it is, with one byte beyond its size to see its
    // end in; one too large for the memory at hand is read in growing parts.
    const std::size_t hint = source_->sizeHint();
    buffer_ = Buffer::create(hint != 0 ? hint + 1 : kFirstPiece);
    if (!buffer_)
      buffer_ = Buffer::create(kFirstPiece);
    if (!buffer_)
      throw std::bad_alloc();
  }
  if (decoder_->decodesInPlace()) {
    // The bytes go straight into the buffer and are checked there; the bytes
    // of a sequence that the piece cuts off wait behind the text.
    if (rawEnd_ == buffer_->capacity())
      makeRoom(keep, 1);
    const std::size_t size = std::min(buffer_->capacity() - rawEnd_, pieceSize_);
    buffer_->prepare(rawEnd_, rawEnd_ + size);
    const long n = source_->read(buffer_->data() + rawEnd_, size);
    if (n < 0)
      return end(readFailure(errno));
    if (n == 0)
      return end(rawEnd_ > textEnd_ ? std::optional(decodingFailure()) : std::nullopt);
    rawEnd_ += static_cast<std::size_t>(n);
    const InPlaceCheck check =
        decoder_->checkInPlace({buffer_->data() + textEnd_, rawEnd_ - textEnd_});
    textEnd_ += check.whole;
    if (check.invalid)
      return end(decodingFailure());
  } else {
    if (piece_.size() < pieceSize_)
      piece_.resize(pieceSize_);
    const long n = source_->read(piece_.data(), pieceSize_);
    const int error = errno;
    decoded_.clear();
    DecodeStep decoded = DecodeStep::Ok;
    if (n > 0)
      decoded = decoder_->decode({piece_.data(), static_cast<std::size_t>(n)}, decoded_);
    else if (n == 0)
      decoded = decoder_->finish(decoded_);
    appendDecoded(keep);
    if (n < 0)
      return end(readFailure(error));
    if (decoded != DecodeStep::Ok)
      return end(decodingFailure());
    if (n == 0)
      return end(std::nullopt);
  }
  pieceSize_ = std::min(pieceSize_ * 2, kLargestPiece);
}

void TextInput::appendDecoded(std::size_t keep) {
  if (decoded_.empty())
    return;
  if (buffer_->capacity() - textEnd_ < decoded_.size())
    makeRoom(keep, decoded_.size());
  buffer_->prepare(textEnd_, textEnd_ + decoded_.size());
  std::memcpy(buffer_->data() + textEnd_, decoded_.data(), decoded_.size());
  textEnd_ += decoded_.size();
  rawEnd_ = textEnd_;
}

void TextInput::makeRoom(std::size_t keep, std::size_t needed) {
  const std::size_t pending = rawEnd_ - keep;
  const std::size_t growth = std::min(2 * buffer_->capacity(), kLargestGrowth);
  const std::size_t capacity = std::max({2 * (pending + needed), growth, kFirstPiece});
  if (keep == 0) {
    // Nothing points into the buffer: it may move as it grows.
    if (!buffer_->grow(capacity, rawEnd_) && !buffer_->grow(rawEnd_ + needed, rawEnd_))
      throw std::bad_alloc();
    return;
  }
  // Text in front of `keep` stays where it is; what is pending moves on to a
  // new buffer (the old one keeps a copy, which nothing reads any more).
  std::shared_ptr<Buffer> next = Buffer::create(capacity);
  if (!next)
    next = Buffer::create(pending + needed);
  if (!next)
    throw std::bad_alloc();
  next->prepare(0, pending);
  std::memcpy(next->data(), buffer_->data() + keep, pending);
  earlier_.emplace_back(buffer_->data(), keep);
  earlierBuffers_.push_back(std::move(buffer_));
  buffer_ = std::move(next);
  base_ += keep;
  textEnd_ -= keep;
  rawEnd_ -= keep;
}

void TextInput::end(std::optional<IoFailure> failure) {
  failure_ = std::move(failure);
  source_.reset(); // closes the file
}

IoFailure TextInput::readFailure(int errorNumber) const {
  return IoFailure::fromErrorNumber(errorNumber, "hGetContents", path_, FailedStream::File);
}

IoFailure TextInput::decodingFailure() const {
  return IoFailure::invalidText("hGetContents", "invalid byte sequence", path_, FailedStream::File);
}

long PieceSource::read(char *data, std::size_t size) {
  while (piece_ < pieces_.size() && offset_ == pieces_[piece_].size()) {
    ++piece_;
    offset_ = 0;
  }
  if (piece_ == pieces_.size())
    return 0;
  const std::string &piece = pieces_[piece_];
  const std::size_t n = std::min(size, piece.size() - offset_);
  std::memcpy(data, piece.data() + offset_, n);
  offset_ += n;
  return static_cast<long>(n);
}

TextInput openTextFile(const std::string &path, const Codec &codec, OpenFiles &openFiles) {
  return TextInput(
      std::make_unique<FileSource>(openChecked(path, OpenFiles::Mode::Read, openFiles)), codec,
      path);
}

std::optional<std::string_view> LineReader::next() {
  std::size_t searched = start_; // no line feed in front of this
  while (true) {
    const std::string_view text = input_.text();
    const std::size_t base = input_.base();
    const std::size_t feed = text.find('\n', searched - base);
    if (feed != std::string_view::npos) {
      const std::string_view line = text.substr(start_ - base, feed - (start_ - base));
      start_ = base + feed + 1;
      return line;
    }
    searched = base + text.size();
    if (!input_.readMore(start_ - base, 1)) {
      const std::string_view rest = input_.text().substr(start_ - input_.base());
      start_ += rest.size();
      if (rest.empty())
        return std::nullopt;
      return rest;
    }
  }
}

} // namespace quib
