package {{PACKAGE}};

import java.util.ArrayDeque;
import java.util.Deque;
import java.util.HashSet;
import java.util.Set;
import net.minecraft.core.BlockPos;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.level.block.Block;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import @BreakEventImport;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // Blocks broken by the chain itself fire the break event too; they must not start chains of their own.
    private static boolean chaining = false;

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onBlockBreak(@BreakEvent event) {
        if (chaining) {
            return;
        }
        Player player = event.getPlayer();
        if (!(event.getLevel() instanceof ServerLevel serverLevel)) {
            return;
        }
        ItemStack tool = player.getMainHandItem();
        if (!BuiltInRegistries.ITEM.getKey(tool.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        Block block = event.getState().getBlock();
        ResourceLocation blockKey = BuiltInRegistries.BLOCK.getKey(block);
        if (!({{BREAKABLEBLOCKS}})) {
            return;
        }
        int limit = {{MAXBLOCKS}};
        Set<BlockPos> seen = new HashSet<>();
        Deque<BlockPos> queue = new ArrayDeque<>();
        seen.add(event.getPos());
        queue.add(event.getPos());
        int broken = 0;
        chaining = true;
        try {
            while (!queue.isEmpty() && broken < limit) {
                BlockPos current = queue.poll();
                for (BlockPos next : BlockPos.betweenClosed(current.offset(-1, -1, -1), current.offset(1, 1, 1))) {
                    if (broken >= limit) {
                        break;
                    }
                    BlockPos candidate = next.immutable();
                    if (!seen.add(candidate) || serverLevel.getBlockState(candidate).getBlock() != block) {
                        continue;
                    }
                    serverLevel.destroyBlock(candidate, !player.isCreative(), player);
                    player.causeFoodExhaustion((float) {{HUNGER}});
                    broken++;
                    queue.add(candidate);
                }
            }
        } finally {
            chaining = false;
        }
    }
}
