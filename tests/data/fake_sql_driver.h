#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/sql_driver.h"

namespace emitdav::testes {

// An in-memory stand-in for the database server, for tests of the SQL client's logic: SELECT
// texts answer with the rows a test gives them, every other statement is recorded and changes
// `LinhasAfetadas` rows, and statements holding a given text are rejected.
class FakeSqlDriver final : public data::SqlDriver {
  public:
    struct Comando {
        std::string sql;
        std::vector<data::SqlValue> parametros;
    };

    // The answer to the SELECT `sql`.
    void Consulta(const std::string& sql, std::vector<std::string> colunas,
                  std::vector<data::SqlRow> linhas) {
        consultas[sql] = {std::move(colunas), std::move(linhas)};
    }

    std::vector<Comando> executados;  // every statement other than a known SELECT
    int selectsExecutados = 0;        // runs of known SELECTs
    int preparados = 0;               // statements prepared
    int conexoes = 0;                 // sessions opened
    int sessoesAbertas = 0;           // sessions not yet closed
    std::string rejeitar;             // statements holding this text fail
    std::int64_t LinhasAfetadas = 1;

    std::unique_ptr<data::SqlSession> Connect(const data::SqlConnectionParams&) override {
        ++conexoes;
        return std::make_unique<Sessao>(*this);
    }

  private:
    struct Resposta {
        std::vector<std::string> colunas;
        std::vector<data::SqlRow> linhas;
    };

    class Comandos final : public data::SqlStatement {
      public:
        Comandos(FakeSqlDriver& driver, std::string sql) : driver(driver), sql(std::move(sql)) {
            if (auto achada = driver.consultas.find(this->sql); achada != driver.consultas.end()) {
                resposta = &achada->second;
            }
        }
        const std::vector<std::string>& Columns() const override {
            static const std::vector<std::string> nenhuma;
            return resposta ? resposta->colunas : nenhuma;
        }
        data::SqlResult Execute(const std::vector<data::SqlValue>& parametros) override {
            if (!driver.rejeitar.empty() && sql.find(driver.rejeitar) != std::string::npos) {
                throw data::SqlError("violation of a constraint");
            }
            if (resposta) {
                ++driver.selectsExecutados;
                return {resposta->linhas, 0};
            }
            driver.executados.push_back({sql, parametros});
            return {{}, driver.LinhasAfetadas};
        }
        data::SqlResult ExecuteIn(data::SqlTransaction&,
                                  const std::vector<data::SqlValue>& parametros) override {
            return Execute(parametros);
        }

      private:
        FakeSqlDriver& driver;
        std::string sql;
        const Resposta* resposta = nullptr;
    };

    class Sessao final : public data::SqlSession {
      public:
        explicit Sessao(FakeSqlDriver& driver) : driver(driver) { ++driver.sessoesAbertas; }
        ~Sessao() override { --driver.sessoesAbertas; }
        std::unique_ptr<data::SqlStatement> Prepare(const std::string& sql) override {
            ++driver.preparados;
            return std::make_unique<Comandos>(driver, sql);
        }
        std::unique_ptr<data::SqlTransaction> BeginTransaction() override {
            return std::make_unique<data::SqlTransaction>();
        }

      private:
        FakeSqlDriver& driver;
    };

    std::map<std::string, Resposta> consultas;
};

}  // namespace emitdav::testes
