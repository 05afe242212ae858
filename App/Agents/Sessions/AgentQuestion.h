#pragma once

#include <QHashFunctions>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

// One answer option of an agent's question: a label and a description ("" when the agent
// gave none). Equal and hashed over both.
struct AgentQuestionOption {
  Q_GADGET
  Q_PROPERTY(QString label MEMBER label CONSTANT)
  Q_PROPERTY(QString description MEMBER description CONSTANT)

 public:
  QString label;
  QString description;

  bool operator==(const AgentQuestionOption&) const = default;
};

// One question that an agent asks through its "AskUserQuestion" tool, with its answer
// options. A plain value; identified by its question text, equal (and hashed) over all
// fields, options compared in order. QML reads the fields as properties.
struct AgentQuestion {
  Q_GADGET
  Q_PROPERTY(QString question MEMBER question CONSTANT)
  Q_PROPERTY(QString header MEMBER header CONSTANT)
  Q_PROPERTY(QVariantList options READ optionList CONSTANT)
  Q_PROPERTY(bool multiSelect MEMBER multiSelect CONSTANT)

 public:
  using Option = AgentQuestionOption;

  QString question;
  QString header;  // a short heading; "" when the agent gave none
  QList<Option> options;
  bool multiSelect = false;  // more than one option may be chosen

  const QString& id() const { return question; }
  // The options as a list QML can walk.
  QVariantList optionList() const;

  bool operator==(const AgentQuestion&) const = default;
};

inline size_t qHash(const AgentQuestionOption& option, size_t seed = 0) {
  return qHashMulti(seed, option.label, option.description);
}

inline size_t qHash(const AgentQuestion& question, size_t seed = 0) {
  return qHashMulti(seed, question.question, question.header, question.options,
                    question.multiSelect);
}
