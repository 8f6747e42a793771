/*
 * Generates airports whose contents follow from an index, and spreads them with filler files over
 * a folder tree. runMakeBgl parses the command line and either has writeScenerySet create the
 * whole tree or writes one generated airport to a named file. Both ways end in write and
 * writeBytes, and an exception from either becomes exit code 1.
 */
#include "bgl_writer/scenery_set.h"

#include <ostream>
#include <random>

namespace hvl::bglfix {

namespace {

// The fastest-changing letter comes first: 0 gives ZAAA, 1 gives ZBAA and 27 gives ZBBA. After
// 26^3 = 17576 indices the idents repeat.
std::string identFor(std::size_t index) {
  std::string ident = "Z";
  for (int i = 0; i < 3; ++i) {
    ident.push_back(static_cast<char>('A' + index % 26));
    index /= 26;
  }
  return ident;
}

}  // namespace

Airport generatedAirport(std::size_t index, std::size_t stands, double latitude, double longitude) {
  Airport airport;
  airport.ident = identFor(index);
  // Odd indices use the later layout, so a set with two or more airports exercises both.
  airport.laterLayout = index % 2 == 1;
  airport.altitudeMillimetres = static_cast<std::int64_t>(index % 1000) * 1000;
  airport.subrecords.push_back(Name{"Generated field " + std::to_string(index), {}});
  airport.subrecords.push_back(Helipad{latitude + 0.002, longitude, 20.0F, 0.0F, {}, {}});
  airport.subrecords.push_back(Helipad{latitude + 0.003, longitude, 24.0F, 180.0F, {}, {}});
  ParkingList list;
  for (std::size_t i = 0; i < stands; ++i) {
    Parking p;
    p.nameCode = i % 3 == 0 ? 10 : 2;
    p.type = static_cast<std::uint32_t>(1 + i % 11);
    p.number = static_cast<std::uint32_t>(1 + i / 3);
    p.radius = 10.0F + static_cast<float>(i % 30);
    p.heading = static_cast<float>((i * 37) % 360);
    // Stands form a grid of 20 per column: stand 45 lies 5 steps north and 2 steps east, at
    // +0.0015 and +0.0008 degrees.
    p.latitude = latitude + 0.0003 * static_cast<double>(i % 20);
    p.longitude = longitude + 0.0004 * static_cast<double>(i / 20);
    if (i % 4 == 0) p.airlineCodes = {0x4B4C4D00U + static_cast<std::uint32_t>(i % 7)};
    list.entries.push_back(p);
  }
  airport.subrecords.push_back(list);
  return airport;
}

std::vector<std::filesystem::path> writeScenerySet(const std::filesystem::path& root, const ScenerySet& set) {
  std::mt19937 random(set.seed);
  // The bounds stay well inside the encoder's ranges, which leaves room for the small offsets of
  // helipads and stands.
  std::uniform_real_distribution<double> lat(-60.0, 60.0);
  std::uniform_real_distribution<double> lon(-170.0, 170.0);
  std::vector<std::filesystem::path> airports;
  // For 1000 files and 100 airports each tenth file gets one. The lower bound of 1 keeps the
  // modulo below from dividing by zero when more airports than files are asked for.
  const std::size_t every = set.airportFiles == 0 ? 0 : std::max<std::size_t>(1, set.files / set.airportFiles);
  std::size_t made = 0;
  for (std::size_t i = 0; i < set.files; ++i) {
    // The index is divided by filesPerFolder, which must therefore be at least 1.
    const auto folder = root / ("area" + std::to_string(i / set.filesPerFolder)) / "scenery";
    std::filesystem::create_directories(folder);
    File file;
    std::filesystem::path path;
    // The cap on made is needed when the division leaves a remainder: 10 files and 3 airports give
    // a step of 3, and indices 0, 3, 6 and 9 would make four.
    if (every != 0 && i % every == 0 && made < set.airportFiles) {
      file = singleSection({generatedAirport(made, set.standsPerAirport, lat(random), lon(random))});
      path = folder / ("AP" + std::to_string(i) + ".bgl");
      airports.push_back(path);
      ++made;
    } else {
      Section objects;
      objects.type = 0x25;
      // Payload lengths run from 200 to 699 bytes with the index, so the filler files differ in
      // size.
      objects.records.emplace_back(OtherRecord{0x25, std::string(200 + i % 500, 'o'), {}});
      file.sections.push_back(std::move(objects));
      path = folder / ("OBJ" + std::to_string(i) + ".bgl");
    }
    writeBytes(path, write(file).bytes);
  }
  return airports;
}

int runMakeBgl(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const auto usage = [&err] {
    err << "usage: make_bgl --dir DIR [--files N] [--airports M] [--stands S] [--seed X]\n"
           "       make_bgl --out FILE [--ident ICAO] [--stands S] [--later]\n";
    return 2;
  };
  ScenerySet set;
  std::filesystem::path dir;
  std::filesystem::path outFile;
  std::string ident = "EDDK";
  bool later = false;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      // Moves the loop's index on to the value, so that the next round does not take it for an
      // option.
      const auto value = [&]() -> const std::string& {
        if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
        return args[++i];
      };
      if (a == "--dir") {
        dir = value();
      } else if (a == "--out") {
        outFile = value();
      } else if (a == "--files") {
        set.files = std::stoul(value());
      } else if (a == "--airports") {
        set.airportFiles = std::stoul(value());
      } else if (a == "--stands") {
        set.standsPerAirport = std::stoul(value());
      } else if (a == "--seed") {
        set.seed = static_cast<std::uint32_t>(std::stoul(value()));
      } else if (a == "--ident") {
        ident = value();
      } else if (a == "--later") {
        later = true;
      } else {
        return usage();
      }
    }
    // Equal means that both targets were given or neither was; exactly one is required.
    if (dir.empty() == outFile.empty()) return usage();
    if (!dir.empty()) {
      const auto airports = writeScenerySet(dir, set);
      out << set.files << " files, " << airports.size() << " with an airport, below " << dir.string() << "\n";
      return 0;
    }
    // Index 0 supplies the contents; its ident and layout are then replaced by those from the
    // command line.
    Airport airport = generatedAirport(0, set.standsPerAirport, 50.0, 7.0);
    airport.ident = ident;
    airport.laterLayout = later;
    writeBytes(outFile, write(singleSection({airport})).bytes);
    out << outFile.string() << " written\n";
    return 0;
  } catch (const std::exception& e) {
    err << "make_bgl: " << e.what() << "\n";
    usage();
    return 1;
  }
}

}  // namespace hvl::bglfix
