// The system's fingerprint reader through libfprint. libfprint's calls are
// asynchronous on GLib's default main context; each step waits for its
// answer by iterating that context, so the dialog stays responsive.
// (fprint.h comes first: GLib's headers use the word Qt defines as a macro.)
#include <fprint.h>

#include "Fingerprint.h"

#include <chrono>

namespace devices {

namespace {

// Maps the dialog's step-by-step calls onto one asynchronous libfprint operation. getImage starts
// it and polls it, a callback stores the outcome in the flags and m_print, and genChar, upChar and
// match then report that outcome. load must come before open, and open before getImage.
class LibfprintReader : public FingerprintReader {
public:
    ~LibfprintReader() override
    {
        // Closes first, because a running operation still points to this object and the device has
        // to be released before the context.
        close();
        if (m_context)
            g_object_unref(m_context);
    }

    bool load() override
    {
        if (!m_context)
            m_context = fp_context_new();
        return m_context != nullptr;
    }

    int open(const ReaderOpening &how) override
    {
        // libfprint finds USB readers only; the serial types find none.
        if (!m_context || how.deviceType != 0)
            return 1;
        // Ends a capture and releases a device left from an earlier open, so opening twice leaks
        // neither.
        close();
        GPtrArray *devices = fp_context_get_devices(m_context);
        if (!devices || devices->len == 0)
            return 1;
        auto *device = FP_DEVICE(g_ptr_array_index(devices, 0));
        GError *error = nullptr;
        if (!fp_device_open_sync(device, nullptr, &error)) {
            g_clear_error(&error);
            return 1;
        }
        // The array belongs to the context; this extra reference keeps the device alive until
        // close drops it.
        m_device = FP_DEVICE(g_object_ref(device));
        return 0;
    }

    // libfprint readers have no access password.
    int verifyPassword(quint32, const QByteArray &) override { return m_device ? 0 : 1; }

    // Answers 0 when the operation finished, 2 while it still waits for the finger, 3 when it
    // failed and 1 when no device is open. A finished operation is not restarted: its result
    // stands until close clears it.
    int getImage(quint32) override
    {
        if (!m_device)
            return 1;
        if (!m_running && !m_done)
            start();
        // Wait a little for the finger, then let the dialog ask again.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        // FALSE makes each iteration return at once when nothing is pending, so the 100 ms limit
        // holds even if no finger comes.
        while (m_running && std::chrono::steady_clock::now() < until)
            g_main_context_iteration(nullptr, FALSE);
        if (m_running)
            return 2;
        return m_failed ? 3 : 0;
    }

    int upImage(quint32, QByteArray &image) override
    {
        // A missing print is no error in itself: the answer is 0 with an empty image unless the
        // operation failed.
        image.clear();
        if (!m_print)
            return m_failed ? 1 : 0;
        if (FpImage *img = fp_print_get_image(m_print)) {
            gsize size = 0;
            const guchar *data = fp_image_get_data(img, &size);
            image = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
        }
        return 0;
    }

    // The features are already extracted when the operation ends, so this merely reports whether
    // it succeeded.
    int genChar(quint32, int) override { return m_done && !m_failed ? 0 : 1; }

    // After an enrolment this gives the new print serialized. After a verification it gives the
    // reference itself for a match and empty bytes for another finger, both with answer 0, so that
    // match can decide by plain equality.
    int upChar(quint32, int, QByteArray &features) override
    {
        features.clear();
        if (!m_done || m_failed)
            return 1;
        if (!m_reference.isEmpty()) {
            // The device compared: the stored template stands for a match.
            features = m_matched ? m_reference : QByteArray();
            return 0;
        }
        guchar *data = nullptr;
        gsize size = 0;
        GError *error = nullptr;
        if (!m_print || !fp_print_serialize(m_print, &data, &size, &error)) {
            g_clear_error(&error);
            return 1;
        }
        // QByteArray copies the bytes, so libfprint's buffer can be freed right after.
        features = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
        g_free(data);
        return 0;
    }

    void compareWith(const QByteArray &stored) override { m_reference = stored; }
    // A serialized print is read back whole or not at all.
    int templateSize() const override { return 0; }

    bool match(const QByteArray &stored, const QByteArray &captured) override
    {
        // An empty stored template never matches; without this test it would equal the empty
        // features of a finger that did not match.
        return !stored.isEmpty() && stored == captured;
    }

    // Cancelling is itself asynchronous. The loop blocks until the callback has cleared m_running,
    // since the callback writes through a raw pointer to this object. Reset comes after the loop
    // because the callback may still have stored a print.
    void close() override
    {
        if (m_running && m_cancel)
            g_cancellable_cancel(m_cancel);
        while (m_running)
            g_main_context_iteration(nullptr, TRUE);
        reset();
        if (m_device) {
            fp_device_close_sync(m_device, nullptr, nullptr);
            g_object_unref(m_device);
            m_device = nullptr;
        }
    }

private:
    // Leaves m_running alone, so it may be called only when no operation is running; m_reference
    // is kept too.
    void reset()
    {
        if (m_print)
            g_object_unref(m_print);
        m_print = nullptr;
        if (m_cancel)
            g_object_unref(m_cancel);
        m_cancel = nullptr;
        m_done = m_failed = m_matched = false;
    }

    void start()
    {
        reset();
        m_cancel = g_cancellable_new();
        // Set before the call, as getImage and close loop on it until a callback clears it.
        m_running = true;
        // No reference means registration: the finger is enrolled. With one, the device verifies
        // the finger against it.
        if (m_reference.isEmpty()) {
            fp_device_enroll(m_device, fp_print_new(m_device), m_cancel, nullptr, nullptr, nullptr, &enrolled, this);
            return;
        }
        GError *error = nullptr;
        FpPrint *stored = fp_print_deserialize(reinterpret_cast<const guchar *>(m_reference.constData()),
                                               gsize(m_reference.size()), &error);
        if (!stored) {
            g_clear_error(&error);
            m_running = false;
            // A reference that cannot be read ends the operation before it began; getImage then
            // answers 3 without waiting.
            m_done = m_failed = true;
            return;
        }
        fp_device_verify(m_device, stored, m_cancel, nullptr, nullptr, nullptr, &verified, this);
        g_object_unref(stored);
    }

    static void enrolled(GObject *source, GAsyncResult *result, gpointer self)
    {
        auto *r = static_cast<LibfprintReader *>(self);
        GError *error = nullptr;
        // The finished print is owned here and released by reset; null means that the enrolment
        // failed or was cancelled.
        r->m_print = fp_device_enroll_finish(FP_DEVICE(source), result, &error);
        r->m_failed = r->m_print == nullptr;
        g_clear_error(&error);
        r->m_done = true;
        r->m_running = false;
    }

    static void verified(GObject *source, GAsyncResult *result, gpointer self)
    {
        auto *r = static_cast<LibfprintReader *>(self);
        GError *error = nullptr;
        gboolean match = FALSE;
        FpPrint *print = nullptr;
        // m_failed tells of an operation that broke off, m_matched of the comparison. A finger
        // that does not match is a completed verification, so getImage still answers 0.
        r->m_failed = !fp_device_verify_finish(FP_DEVICE(source), result, &match, &print, &error);
        r->m_matched = match;
        r->m_print = print;
        g_clear_error(&error);
        r->m_done = true;
        r->m_running = false;
    }

    FpContext *m_context = nullptr;
    FpDevice *m_device = nullptr;
    FpPrint *m_print = nullptr;
    GCancellable *m_cancel = nullptr;
    // Chooses between enrolment and verification when an operation starts; changing it does not
    // affect one already running.
    QByteArray m_reference;
    bool m_running = false, m_done = false, m_failed = false, m_matched = false;
};

} // namespace

std::unique_ptr<FingerprintReader> makeLibfprintReader()
{
    return std::make_unique<LibfprintReader>();
}

} // namespace devices
