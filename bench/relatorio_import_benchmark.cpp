// The layout import appends and posts one RELATORIO row at a time, each applied and followed by
// a refresh. Measured here: importing an 80-row document into a table that already holds 50,000
// rows of other reports, against the same 80 rows as plain INSERT statements on the same
// connection. The ratio printed at the end must stay at or below 2.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "data/data_module.h"

namespace {

using namespace emitdav::data;

constexpr int kLinhasDocumento = 80;
constexpr int kLinhasOutrosRelatorios = 50000;

// A temporary program folder with its interface database, filled with other reports' rows.
class BancoInterface {
  public:
    BancoInterface() {
        char modelo[] = "/tmp/emitdav-bench-XXXXXX";
        pasta = ::mkdtemp(modelo);
        const std::string comando =
            "bash '" EMITDAV_FONTES "/tools/criar_bancos.sh' '" + pasta + "' >/dev/null";
        if (std::system(comando.c_str()) != 0) {
            std::fprintf(stderr, "cannot create the databases in %s\n", pasta.c_str());
            std::exit(1);
        }
        SqlConnection conexao("Interfac01", Parametros());
        SqlQuery preencher(conexao);
        preencher.SQL =
            "execute block as declare i integer = 0; begin while (i < " +
            std::to_string(kLinhasOutrosRelatorios) +
            ") do begin insert into RELATORIO (RELATORIO, CAMPO, CONTEUDO, X, Y, FONTE, TAMFONTE) "
            "values ('OUTRO' || (:i / 100), 'C1' || lpad(mod(:i, 100), 4, '0'), "
            "'Linha de outro relatorio com algum texto', 18, :i, 'Courier New', 10); "
            "i = i + 1; end end";
        preencher.ExecSQL();
    }
    ~BancoInterface() { std::filesystem::remove_all(pasta); }

    SqlConnectionParams Parametros() const {
        return {.Database = pasta + "/Interfac/torvanex.bd",
                .UserName = "sysdba",
                .Password = "palomerix",
                .SqlDialect = 1,
                .VendorLib = kBibliotecaClientePadrao};
    }

  private:
    std::string pasta;
};

BancoInterface& Banco() {
    static BancoInterface banco;
    return banco;
}

std::string Campo(int linha) {
    char campo[16];
    std::snprintf(campo, sizeof campo, "C1%04d", linha);
    return campo;
}

// As the import does it: delete the report's rows, open Relatorios, append and post each line.
void BM_ImportacaoRelatorios(benchmark::State& state) {
    TDM dm;
    dm.SQLConnection2.Params = Banco().Parametros();
    SqlConnectionUse mesmaConexao(dm.SQLConnection2);
    for (auto _ : state) {
        dm.Relatorios.Close();
        dm.SQLQuery1.SQL = "delete from relatorio where relatorio = 'DAV3'";
        dm.SQLQuery1.ExecSQL();
        dm.Relatorios.Open();
        for (int linha = 1; linha <= kLinhasDocumento; ++linha) {
            dm.Relatorios.Append();
            dm.Relatorios.FieldByName("Relatorio").SetAsString("DAV3");
            dm.Relatorios.FieldByName("Campo").SetAsString(Campo(linha));
            dm.Relatorios.FieldByName("Conteudo").SetAsString("Uma linha do pedido impresso");
            dm.Relatorios.FieldByName("X").SetAsInteger(18);
            dm.Relatorios.FieldByName("Y").SetAsInteger(100 + 12 * linha);
            dm.Relatorios.FieldByName("Fonte").SetAsString("Courier New");
            dm.Relatorios.FieldByName("TamFonte").SetAsInteger(10);
            dm.Relatorios.Post();
        }
        if (dm.Relatorios.ChangeCount() != 0) {
            state.SkipWithError(("rows were rejected: " + dm.Relatorios.LastApplyError()).c_str());
            break;
        }
        dm.Relatorios.Close();
    }
}

// The same rows as plain INSERT statements, values in the text.
void BM_InsertsSimples(benchmark::State& state) {
    SqlConnection conexao("Interfac01", Banco().Parametros());
    SqlConnectionUse mesmaConexao(conexao);
    SqlQuery comando(conexao);
    for (auto _ : state) {
        state.PauseTiming();
        comando.SQL = "delete from relatorio where relatorio = 'DAV4'";
        comando.ExecSQL();
        state.ResumeTiming();
        for (int linha = 1; linha <= kLinhasDocumento; ++linha) {
            comando.SQL =
                "insert into RELATORIO (RELATORIO, CAMPO, CONTEUDO, X, Y, FONTE, TAMFONTE) "
                "values ('DAV4', '" +
                Campo(linha) + "', 'Uma linha do pedido impresso', 18, " +
                std::to_string(100 + 12 * linha) + ", 'Courier New', 10)";
            comando.ExecSQL();
        }
    }
}

BENCHMARK(BM_ImportacaoRelatorios)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_InsertsSimples)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// Keeps each benchmark's mean real time per iteration, to print the ratio at the end.
class ReporterComRazao : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string nome = run.benchmark_name();
            tempos[nome.substr(0, nome.find('/'))] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> tempos;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Banco();
    ReporterComRazao reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double importacao = reporter.tempos["BM_ImportacaoRelatorios"];
    const double inserts = reporter.tempos["BM_InsertsSimples"];
    if (importacao > 0 && inserts > 0) {
        std::printf("import of %d rows into %d / %d plain INSERTs: ratio %.2f (limit 2)\n",
                    kLinhasDocumento, kLinhasOutrosRelatorios, kLinhasDocumento,
                    importacao / inserts);
    }
    benchmark::Shutdown();
    return 0;
}
