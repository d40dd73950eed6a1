// The backup archive reader: header, block index and every block read into a record set, with
// damaged headers and lengths accepted or not as the first byte says.
#include <map>

#include "FuzzInput.h"
#include "lib/data/Juvback.h"
#include "lib/data/MDataSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    TMBackup backup(nullptr);
    backup.SetPath(FuzzFile(in.Rest()));
    Refusable([&] {
        TMBackupHeader header;
        int count = 0;
        bool last = false;
        backup.BeginRestore(header, count, last);
        int badHeaders = 0, badLengths = 0;
        backup.CreateBlockIndex(badHeaders, badLengths);
        std::map<AnsiString, int> read; // blocks of each type read so far
        for (int i = 0; const TMBackupIndexNode* node = backup.GetBlockIndexNodes(i); ++i) {
            const AnsiString type = node->DataType;
            const int n = read[type]++;
            if (n == 0)
                Refusable([&] {
                    TMFields defs(nullptr);
                    backup.GetFieldDefsFromBlockOfType(&defs, type);
                });
            TMDataSet copy(nullptr);
            Refusable([&] { backup.ReadBlock(type, n, &copy, mode & 1, mode & 2); });
        }
        backup.EndRestore();
    });
    return 0;
}
