// The rounds of a turn: each sends the conversation, runs the tool calls
// the reply brings and sends their results in the next, until the model
// answers without a tool call, the turn is stopped or the rounds run out.
import { AI_BUILD_MAX_ROUNDS, AI_MAX_TOOL_ROUNDS, AI_REQUEST_MODE_BUILD } from '../base/ai-constants.js';
import { AI_TEXTS } from './ai-chat-texts.js';
import {
  aiTooManyCallsError,
  compactBuildHistory,
  dropAiTurnInProgress,
  fitAiReplyParts,
  fitAiRequestHistory,
  isRefusedHistoryError,
  trimAiHistory,
} from '../base/ai-history.js';
import { streamAiTurn } from './ai-stream.js';

export const isBuild = (context) => context.requestMode === AI_REQUEST_MODE_BUILD;

// The build's own compaction keeps its history short; the request limits
// hold for both kinds of turn.
function fitHistory(context) {
  if (isBuild(context)) compactBuildHistory(context.history);
  fitAiRequestHistory(context.history);
}

// `convo`: the conversation's record ({page, state, sessionCurrent,
// requireAiTurnContext, tools}). Gives 'completed', 'cancelled' or
// 'round_limit'.
export async function runRounds(convo, turn, context) {
  const { page, state, sessionCurrent, requireAiTurnContext, tools } = convo;
  const { projects } = page;
  const maxRounds = isBuild(context) ? AI_BUILD_MAX_ROUNDS : AI_MAX_TOOL_ROUNDS;
  // A message sent while its project is still opening waits for the
  // opening: the request tells the model what the project holds.
  await projects.projectOpenSettled(context.session);
  if (context.stopRequested) {
    turn.finish(AI_TEXTS.stopped, { ending: 'stopped' });
    return 'cancelled';
  }
  for (let round = 0; round < maxRounds; round += 1) {
    requireAiTurnContext(context);
    fitHistory(context);
    const result = await streamAiTurn(convo, turn, context);
    if (result.error) {
      // The same conversation would be refused again, and so would every
      // later message added to it.
      if (!isBuild(context) && isRefusedHistoryError(result.error)) dropAiTurnInProgress(context.history);
      throw result.error;
    }
    const streamed = result.parts.filter((part) => typeof part.text !== 'string' || part.text.trim() !== '');
    const { parts: modelParts, run: toolCalls, refused } = fitAiReplyParts(streamed, result.toolCalls);

    if (result.cancelled || !sessionCurrent(context.session)) {
      if (sessionCurrent(context.session)) {
        const texts = fitAiReplyParts(streamed.filter((part) => typeof part.text === 'string'), []).parts;
        if (texts.length > 0 && state.signedIn) context.history.push({ role: 'model', parts: texts });
        trimAiHistory(context.history);
        turn.finish(AI_TEXTS.stopped, { ending: 'stopped' });
      }
      return 'cancelled';
    }
    if (modelParts.length > 0) context.history.push({ role: 'model', parts: modelParts });
    if (toolCalls.length === 0 && !refused) {
      trimAiHistory(context.history);
      turn.finish('');
      return 'completed';
    }

    const responses = [];
    for (const call of toolCalls) {
      requireAiTurnContext(context);
      const response = context.stopRequested
        ? { error: AI_TEXTS.stoppedBeforeCall }
        : await tools.runAiTool(call, turn, context);
      requireAiTurnContext(context);
      const functionResponse = { name: call.name, response };
      if (call.id !== null) functionResponse.id = call.id;
      responses.push({ functionResponse });
    }
    if (refused) {
      const functionResponse = { name: refused.name, response: { error: aiTooManyCallsError(result.toolCalls.length, toolCalls.length) } };
      if (refused.id !== null) functionResponse.id = refused.id;
      responses.push({ functionResponse });
    }
    context.history.push({ role: 'user', parts: responses });
    if (isBuild(context)) compactBuildHistory(context.history);
    else trimAiHistory(context.history);
    if (context.stopRequested) {
      turn.finish(AI_TEXTS.stopped, { ending: 'stopped' });
      return 'cancelled';
    }
  }
  turn.finish(AI_TEXTS.roundLimit, { asNote: true, ending: 'round_limit' });
  return 'round_limit';
}
