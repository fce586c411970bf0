// libgsf writes the container (sectors, allocation tables, the small-stream area, the
// directory); GLib's headers come before Qt's.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include "office/compoundfile.h"

#include <QStringList>
#include <map>
#include <mutex>

namespace vsk::office {

namespace {

// Deleter for GObject pointers held in unique_ptr: it drops one reference when the owner goes out
// of scope.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

} // namespace

QByteArray compoundFile(const std::vector<CompoundStream> &streams, QString *error)
{
    static std::once_flag once;
    // libgsf is initialised once per process, on the first call.
    std::call_once(once, [] { gsf_init(); });
    auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return QByteArray();
    };

    std::unique_ptr<GsfOutput, Unref> sink(gsf_output_memory_new());
    std::unique_ptr<GsfOutfile, Unref> root(gsf_outfile_msole_new(sink.get()));
    if (!root)
        return failed(QStringLiteral("Cannot start the compound file"));

    // Storages stay open until the whole tree is written: the directory is built when the root
    // closes.
    std::map<QString, std::unique_ptr<GsfOutput, Unref>> storages;
    bool ok = true;
    for (const CompoundStream &stream : streams) {
        // "Enc/Info" gives the storage "Enc" and the stream "Info". Every name except the last is
        // a storage, created the first time its path appears.
        const QStringList names = stream.first.split(QLatin1Char('/'));
        GsfOutfile *parent = root.get();
        QString path;
        for (qsizetype i = 0; ok && i + 1 < names.size(); ++i) {
            // Keys end in "/", so the storage path "A/B/" never collides with a stream path.
            path += names[i] + QLatin1Char('/');
            auto found = storages.find(path);
            if (found == storages.end()) {
                GsfOutput *storage = gsf_outfile_new_child(parent, names[i].toUtf8().constData(), TRUE);
                ok = storage != nullptr;
                if (!ok)
                    break;
                found = storages.emplace(path, std::unique_ptr<GsfOutput, Unref>(storage)).first;
            }
            parent = GSF_OUTFILE(found->second.get());
        }
        if (!ok)
            break;
        // Each stream is closed right after it is written; only the storages stay open.
        std::unique_ptr<GsfOutput, Unref> out(gsf_outfile_new_child(parent, names.back().toUtf8().constData(), FALSE));
        ok = out && gsf_output_write(out.get(), size_t(stream.second.size()),
                                     reinterpret_cast<const guint8 *>(stream.second.constData()))
             && gsf_output_close(out.get());
        if (!ok)
            break;
    }
    // Inner storages close before their parents.
    for (auto it = storages.rbegin(); it != storages.rend(); ++it)
        ok = gsf_output_close(it->second.get()) && ok;
    // Closing the root writes the directory into the memory sink.
    ok = gsf_output_close(GSF_OUTPUT(root.get())) && ok;
    if (!ok)
        return failed(QStringLiteral("Cannot write the compound file"));

    const gsf_off_t size = gsf_output_size(sink.get());
    const guint8 *bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    if (!bytes || size <= 0)
        return failed(QStringLiteral("Cannot write the compound file"));
    // The bytes belong to the sink and are copied before the sink's reference is dropped.
    return QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size));
}

} // namespace vsk::office
