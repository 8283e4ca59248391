// kelvo_data: compiles the game's readable data sources into the binary files that the game
// loads, and prints those binaries back as sources.
//
//   kelvo_data build SOURCE OUTPUT   SOURCE ends in .mesh.txt, .material.txt or .program.txt
//   kelvo_data print BINARY          BINARY ends in .mesh, .material or .program
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data_formats.h"
#include "source_text.h"

namespace {

enum class DataKind { Unknown, Mesh, Material, Program };

bool EndsWith(const std::string& text, const std::string& ending) {
    // The size test guards the subtraction, which would wrap round for a text shorter than the
    // ending.
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// The suffix tells sources from binaries: "a.mesh.txt" is a Mesh with ".txt" but Unknown with an
// empty suffix, so neither command accepts the other's files. The match is case-sensitive.
DataKind KindOf(const std::string& path, const std::string& suffix) {
    if (EndsWith(path, ".mesh" + suffix)) {
        return DataKind::Mesh;
    }
    if (EndsWith(path, ".material" + suffix)) {
        return DataKind::Material;
    }
    if (EndsWith(path, ".program" + suffix)) {
        return DataKind::Program;
    }
    return DataKind::Unknown;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes) {
    // Binary mode keeps line ends and every other byte as stored; the text sources are read this
    // way too, so the parsers receive any carriage returns.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "kelvo_data: cannot open %s\n", path.c_str());
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        std::fprintf(stderr, "kelvo_data: cannot read %s\n", path.c_str());
        return false;
    }
    return true;
}

bool WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) {
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffered bytes, so a late failure such as a full disk shows in the
        // stream state tested below.
        file.close();
    }
    if (!file) {
        std::fprintf(stderr, "kelvo_data: cannot write %s\n", path.c_str());
        // A partly written output must not stay behind, where it could be taken for a finished
        // binary.
        std::remove(path.c_str());
        return false;
    }
    return true;
}

// Reads, parses and encodes entirely in memory and opens the output last, so a source with an
// error leaves an existing output file as it was.
bool Build(const std::string& sourcePath, const std::string& outputPath) {
    const DataKind kind = KindOf(sourcePath, ".txt");
    if (kind == DataKind::Unknown) {
        std::fprintf(stderr,
                     "kelvo_data: %s: a source ends in .mesh.txt, .material.txt or .program.txt\n",
                     sourcePath.c_str());
        return false;
    }
    std::vector<unsigned char> sourceBytes;
    if (!ReadWholeFile(sourcePath, &sourceBytes)) {
        return false;
    }
    const std::string text(sourceBytes.begin(), sourceBytes.end());
    std::vector<unsigned char> output;
    std::string errorMessage;
    bool parsed = false;
    if (kind == DataKind::Mesh) {
        MeshData mesh;
        parsed = ParseMeshSource(text, sourcePath, &mesh, &errorMessage);
        if (parsed) {
            EncodeMesh(mesh, &output);
        }
    } else if (kind == DataKind::Material) {
        MaterialData material;
        parsed = ParseMaterialSource(text, sourcePath, &material, &errorMessage);
        if (parsed) {
            EncodeMaterial(material, &output);
        }
    } else {
        ProgramData program;
        parsed = ParseProgramSource(text, sourcePath, &program, &errorMessage);
        if (parsed) {
            EncodeProgram(program, &output);
        }
    }
    if (!parsed) {
        // Printed without the program's prefix, unlike the other errors; the parsers were given
        // the source path for their messages.
        std::fprintf(stderr, "%s\n", errorMessage.c_str());
        return false;
    }
    return WriteWholeFile(outputPath, output);
}

// Nothing goes to standard output until decoding has succeeded, so a malformed file yields only an
// error on stderr and never half a source.
bool Print(const std::string& binaryPath) {
    const DataKind kind = KindOf(binaryPath, "");
    if (kind == DataKind::Unknown) {
        std::fprintf(stderr, "kelvo_data: %s: a data file ends in .mesh, .material or .program\n",
                     binaryPath.c_str());
        return false;
    }
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(binaryPath, &bytes)) {
        return false;
    }
    std::vector<std::string> notes;
    std::string errorMessage;
    std::string text;
    bool decoded = false;
    if (kind == DataKind::Mesh) {
        MeshData mesh;
        decoded = DecodeMesh(bytes, &mesh, &notes, &errorMessage);
        if (decoded) {
            text = FormatMeshSource(mesh);
        }
    } else if (kind == DataKind::Material) {
        MaterialData material;
        decoded = DecodeMaterial(bytes, &material, &notes, &errorMessage);
        if (decoded) {
            text = FormatMaterialSource(material);
        }
    } else {
        ProgramData program;
        decoded = DecodeProgram(bytes, &program, &notes, &errorMessage);
        if (decoded) {
            text = FormatProgramSource(program);
        }
    }
    if (!decoded) {
        std::fprintf(stderr, "kelvo_data: %s: malformed: %s\n", binaryPath.c_str(),
                     errorMessage.c_str());
        return false;
    }
    for (const std::string& note : notes) {
        // The leading '#' is the comment mark of the source syntax, so the notes can stay in the
        // output when it is saved as a source.
        std::printf("# note: %s\n", note.c_str());
    }
    std::fputs(text.c_str(), stdout);
    // Output to a file or pipe is usually buffered, so a write error may appear only at this
    // flush; it then turns into exit status 1.
    return std::fflush(stdout) == 0;
}

void PrintUsage() {
    std::fputs("usage: kelvo_data build SOURCE OUTPUT   (SOURCE: *.mesh.txt, *.material.txt, "
               "*.program.txt)\n"
               "       kelvo_data print BINARY          (BINARY: *.mesh, *.material, "
               "*.program)\n",
               stderr);
}

}  // namespace

// Exits with 0 on success, 1 when a command fails and 2 when the command line itself is wrong.
int main(int argc, char** argv) {
    // Leaves out the program name, so "build" with its two paths makes three entries and "print"
    // with its path makes two.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "build") {
        return Build(args[1], args[2]) ? 0 : 1;
    }
    if (args.size() == 2 && args[0] == "print") {
        return Print(args[1]) ? 0 : 1;
    }
    PrintUsage();
    return 2;
}
