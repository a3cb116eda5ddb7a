/*
 * Keeps a dataset's objects in parallel flat arrays, filled either one object at a time through
 * append or in bulk through sizeFor, whose slots the caller fills itself. sampleStarts ties the
 * arrays together: object i owns the samples from sampleStarts[i] up to, but not including,
 * sampleStarts[i + 1]. The flags idPerSample and probabilityPerSample select which array holds the
 * sample ids and probabilities, and the conversions between the two forms must keep flag, arrays
 * and usedBytes in step. Both ways of filling check the limit before they take memory; append
 * answers a refusal with drop, which is final, while the sizing calls only return false.
 */
#include "RecordStore.h"

#include <algorithm>
#include <cstring>
#include <new>

RecordStore::RecordStore(uint64_t byteLimit) : limit(byteLimit) {
  if (limit == 0) drop();
}

uint64_t RecordStore::getByteSize() const {
  // Counts capacity rather than size, because spare room takes memory too; reserveFor relies on
  // this to measure what is left under the limit.
  return sampleStarts.capacity() * sizeof(uint64_t) + textOffsets.capacity() * sizeof(uint64_t) +
         ids.capacity() * sizeof(uint32_t) + probabilities.capacity() * sizeof(double) +
         coordinates.capacity() * sizeof(float) + firstSampleIds.capacity() * sizeof(uint32_t) +
         sharedProbabilities.capacity() * sizeof(double) + sampleIds.capacity() * sizeof(uint32_t) +
         sampleProbabilities.capacity() * sizeof(double);
}

void RecordStore::drop() {
  // Nothing resets this flag, so later appends and sizing calls are refused.
  dropped = true;
  freeArrays();
}

void RecordStore::freeArrays() {
  usedBytes = 0;
  // The single 0 has to stay: getSampleCount reads sampleStarts.back(), which needs an element
  // even in an empty store. Swapping with a fresh array gives the capacity back, which clear()
  // would not.
  Array<uint64_t>{0}.swap(sampleStarts);
  Array<uint64_t>().swap(textOffsets);
  Array<uint32_t>().swap(ids);
  Array<double>().swap(probabilities);
  Array<float>().swap(coordinates);
  Array<uint32_t>().swap(firstSampleIds);
  Array<double>().swap(sharedProbabilities);
  Array<uint32_t>().swap(sampleIds);
  Array<double>().swap(sampleProbabilities);
}

// Grows by doubling while the limit allows, else to just what is wanted; false when even
// that does not fit.
template <typename T>
bool RecordStore::reserveFor(Array<T>& array, size_t wanted) {
  if (wanted <= array.capacity()) return true;
  const uint64_t others = getByteSize() - array.capacity() * sizeof(T);
  if (others > limit) return false;
  // Room is counted in elements. With a limit of 1000 bytes and 600 in the other arrays, a float
  // array may reach 100 elements; at capacity 60 and 61 wanted, doubling gives 120 and is cut to
  // 100.
  const uint64_t room = (limit - others) / sizeof(T);
  if (wanted > room) return false;
  const size_t grown = static_cast<size_t>(
      std::min<uint64_t>(std::max<uint64_t>(wanted, uint64_t{array.capacity()} * 2), room));
  try {
    array.reserve(grown);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The objects held so far, scaled to all that the dataset announces, against the limit.
bool RecordStore::mayFitAll() const {
  // Without an announced count or a first object there is nothing to scale, and the division below
  // needs a nonzero count.
  if (expectedObjects == 0 || getObjectCount() == 0) return true;
  const double perObject = static_cast<double>(usedBytes) / getObjectCount();
  return perObject * expectedObjects <= static_cast<double>(limit);
}

void RecordStore::expandIds() {
  idPerSample = true;
  // append calls this before it adds the new object, so only the objects already held are
  // rewritten here.
  if (!reserveFor(sampleIds, static_cast<size_t>(getSampleCount()))) return drop();
  for (uint32_t i = 0; i < getObjectCount(); ++i) {
    for (uint64_t s = sampleStarts[i]; s < sampleStarts[i + 1]; ++s) {
      // A first id of 7 with three samples becomes 7, 8, 9.
      sampleIds.push_back(firstSampleIds[i] + static_cast<uint32_t>(s - sampleStarts[i]));
    }
  }
  // One id per object gives way to one per sample: 10 samples in 3 objects add 28 bytes. With more
  // objects than samples the unsigned difference wraps, and the sum still comes out right.
  usedBytes += (getSampleCount() - getObjectCount()) * sizeof(uint32_t);
  Array<uint32_t>().swap(firstSampleIds);
}

void RecordStore::expandProbabilities() {
  probabilityPerSample = true;
  if (!reserveFor(sampleProbabilities, static_cast<size_t>(getSampleCount()))) return drop();
  for (uint32_t i = 0; i < getObjectCount(); ++i) {
    sampleProbabilities.insert(sampleProbabilities.end(), sampleStarts[i + 1] - sampleStarts[i],
                               sharedProbabilities[i]);
  }
  usedBytes += (getSampleCount() - getObjectCount()) * sizeof(double);
  Array<double>().swap(sharedProbabilities);
}

void RecordStore::append(const UObject& object, uint64_t textOffset) {
  if (dropped) return;
  if (getObjectCount() == 0) dimension = object.getDimension();
  const uint32_t count = object.getSampleCount();
  uint32_t firstId = 0;
  double firstProbability = 0.0;
  bool consecutive = true;
  bool shared = true;
  // An object without samples keeps both flags true and so never forces a per-sample form.
  if (count > 0) {
    firstId = object.sample(0).getId();
    firstProbability = object.sample(0).getProbability();
  }
  for (uint32_t s = 1; s < count; ++s) {
    const UTuple& sample = object.sample(s);
    const double probability = sample.getProbability();
    // The sum is taken in 64 bits, so that id 0 after the largest 32-bit id does not pass as
    // consecutive.
    consecutive = consecutive && uint64_t{firstId} + s == sample.getId();
    // Compares bits, not values: 0.0 and -0.0 count as different, and equal NaNs as the same, so
    // sharing loses nothing.
    shared = shared && std::memcmp(&probability, &firstProbability, sizeof probability) == 0;
  }
  if (!idPerSample && !consecutive) expandIds();
  if (!probabilityPerSample && !shared) expandProbabilities();
  // Either expansion may have dropped the store.
  if (dropped) return;
  const size_t objects = getObjectCount() + size_t{1};
  const size_t samples = static_cast<size_t>(getSampleCount()) + count;
  // All room is reserved before anything is written, so a refusal cannot leave half an object
  // behind and the insertions below need no further growth.
  const bool room =
      reserveFor(sampleStarts, objects + 1) && reserveFor(textOffsets, objects) &&
      reserveFor(ids, objects) && reserveFor(probabilities, objects) &&
      reserveFor(coordinates, samples * dimension) &&
      (idPerSample ? reserveFor(sampleIds, samples) : reserveFor(firstSampleIds, objects)) &&
      (probabilityPerSample ? reserveFor(sampleProbabilities, samples)
                            : reserveFor(sharedProbabilities, objects));
  if (!room) return drop();
  // Five samples of dimension 4 with both short forms add 16 + 4 + 8 + 80 + 4 + 8 = 120 bytes.
  usedBytes += 2 * sizeof(uint64_t) + sizeof(uint32_t) + sizeof(double) +
               uint64_t{count} * dimension * sizeof(float) +
               (idPerSample ? uint64_t{count} * sizeof(uint32_t) : sizeof(uint32_t)) +
               (probabilityPerSample ? uint64_t{count} * sizeof(double) : sizeof(double));
  // The projection runs once every 1024 objects.
  if ((objects & 1023) == 0 && !mayFitAll()) return drop();
  for (uint32_t s = 0; s < count; ++s) {
    const UTuple& sample = object.sample(s);
    const float* x = sample.coordinateData();
    coordinates.insert(coordinates.end(), x, x + dimension);
    if (idPerSample) sampleIds.push_back(sample.getId());
    if (probabilityPerSample) sampleProbabilities.push_back(sample.getProbability());
  }
  if (!idPerSample) firstSampleIds.push_back(firstId);
  if (!probabilityPerSample) sharedProbabilities.push_back(firstProbability);
  ids.push_back(object.getId());
  probabilities.push_back(object.getProbability());
  textOffsets.push_back(textOffset);
  // The end of this object is also the start of the next.
  sampleStarts.push_back(samples);
}

uint64_t RecordStore::bytesFor(const Shape& shape) {
  const uint64_t objects = shape.objects;
  const uint64_t samples = shape.samples;
  // Two objects with 10 samples of dimension 4 and both short forms take 40 + 24 + 160 + 8 + 16 =
  // 248 bytes.
  return (2 * objects + 1) * sizeof(uint64_t) + objects * (sizeof(uint32_t) + sizeof(double)) +
         samples * shape.dimension * sizeof(float) +
         (shape.idPerSample ? samples : objects) * sizeof(uint32_t) +
         (shape.probabilityPerSample ? samples : objects) * sizeof(double);
}

bool RecordStore::sizeFor(const Shape& shape, Slots& slots) {
  // Checking the full shape first avoids allocating the samples only to be refused at the objects.
  if (bytesFor(shape) > limit) return false;
  return sizeSamplesFor(shape, slots) && sizeObjectsFor(shape.objects, slots);
}

bool RecordStore::sizeSamplesFor(const Shape& shape, Slots& slots) {
  Shape samplesAlone = shape;
  samplesAlone.objects = 0;
  // A store already in use is refused with its contents untouched. With the object count at 0, the
  // size tested is a lower bound for the finished store.
  if (dropped || getObjectCount() > 0 || pendingSamples > 0 || bytesFor(samplesAlone) > limit) {
    return false;
  }
  try {
    coordinates.resize(static_cast<size_t>(shape.samples * shape.dimension));
    if (shape.idPerSample) sampleIds.resize(static_cast<size_t>(shape.samples));
    if (shape.probabilityPerSample) sampleProbabilities.resize(static_cast<size_t>(shape.samples));
  } catch (const std::bad_alloc&) {
    freeArrays();
    return false;
  }
  dimension = shape.dimension;
  idPerSample = shape.idPerSample;
  probabilityPerSample = shape.probabilityPerSample;
  // Carries the sample count over to sizeObjectsFor and, while nonzero, blocks a second sizing.
  pendingSamples = shape.samples;
  slots = {};
  slots.coordinates = coordinates.data();
  slots.sampleIds = idPerSample ? sampleIds.data() : nullptr;
  slots.sampleProbabilities = probabilityPerSample ? sampleProbabilities.data() : nullptr;
  return true;
}

bool RecordStore::sizeObjectsFor(uint32_t objects, Slots& slots) {
  const Shape shape{objects, pendingSamples, dimension, idPerSample, probabilityPerSample};
  // Cleared before the checks, so the two-step sizing ends here whatever the outcome. A failure
  // also frees the sample arrays, which invalidates the pointers handed out by the first step.
  pendingSamples = 0;
  if (dropped || bytesFor(shape) > limit) {
    freeArrays();
    return false;
  }
  try {
    sampleStarts.resize(size_t{objects} + 1);
    textOffsets.resize(objects);
    ids.resize(objects);
    probabilities.resize(objects);
    if (!idPerSample) firstSampleIds.resize(objects);
    if (!probabilityPerSample) sharedProbabilities.resize(objects);
  } catch (const std::bad_alloc&) {
    freeArrays();
    return false;
  }
  usedBytes = bytesFor(shape);
  // Only this entry is set here; getSampleCount has no meaning until the caller has filled the
  // last one.
  sampleStarts[0] = 0;
  // The per-sample arrays were not resized in this step, so their pointers are the ones
  // sizeSamplesFor gave.
  slots = {sampleStarts.data(),
           textOffsets.data(),
           ids.data(),
           probabilities.data(),
           coordinates.data(),
           idPerSample ? nullptr : firstSampleIds.data(),
           probabilityPerSample ? nullptr : sharedProbabilities.data(),
           idPerSample ? sampleIds.data() : nullptr,
           probabilityPerSample ? sampleProbabilities.data() : nullptr};
  return true;
}

void RecordStore::shareEqualProbabilities() {
  if (!probabilityPerSample) return;
  const uint32_t objects = getObjectCount();
  for (uint32_t i = 0; i < objects; ++i) {
    // Every object is checked before anything changes, so one mismatch leaves the store as it was.
    // Objects with no or one sample skip this loop.
    for (uint64_t s = sampleStarts[i] + 1; s < sampleStarts[i + 1]; ++s) {
      if (std::memcmp(&sampleProbabilities[s], &sampleProbabilities[sampleStarts[i]],
                      sizeof(double)) != 0) {
        return;
      }
    }
  }
  try {
    sharedProbabilities.resize(objects);
  } catch (const std::bad_alloc&) {
    return;  // the per-sample form holds the same values
  }
  for (uint32_t i = 0; i < objects; ++i) {
    // An object without samples has no probability of its own to share.
    sharedProbabilities[i] =
        sampleStarts[i + 1] > sampleStarts[i] ? sampleProbabilities[sampleStarts[i]] : 0.0;
  }
  Array<double>().swap(sampleProbabilities);
  probabilityPerSample = false;
  usedBytes -= (getSampleCount() - objects) * sizeof(double);
}

void RecordStore::copyInto(uint32_t index, UObject& holder) const {
  // The view resolves whichever form the ids and probabilities are in, so the copy needs no cases
  // of its own.
  const ObjectRecord record = object(index);
  holder.setId(record.id);
  holder.setProbability(record.probability);
  for (uint32_t s = 0; s < record.sampleCount; ++s) {
    UTuple& sample = holder.sample(s);
    std::copy_n(record.sample(s), dimension, sample.coordinateData());
    sample.setId(record.sampleId(s));
    sample.setProbability(record.sampleProbability(s));
  }
}
