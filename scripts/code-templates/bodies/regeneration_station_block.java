package {{PACKAGE}};

import net.minecraft.core.BlockPos;
import net.minecraft.core.Holder;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.server.level.ServerPlayer;
import net.minecraft.world.effect.MobEffect;
import net.minecraft.world.effect.MobEffectInstance;
import net.minecraft.world.level.block.Block;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.tick.LevelTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    private static boolean nearStation(ServerLevel level, ServerPlayer player, Block station, double radius) {
        BlockPos center = player.blockPosition();
        int reach = (int) Math.ceil(radius);
        for (BlockPos pos : BlockPos.betweenClosed(center.offset(-reach, -reach, -reach), center.offset(reach, reach, reach))) {
            if (pos.distToCenterSqr(player.position()) <= radius * radius && level.getBlockState(pos).is(station)) {
                return true;
            }
        }
        return false;
    }

    @SubscribeEvent
    public static void onLevelTick(LevelTickEvent.Post event) {
        if (!(event.getLevel() instanceof ServerLevel serverLevel)) {
            return;
        }
        int interval = {{TICKINTERVAL}};
        if (serverLevel.getGameTime() % interval != 0) {
            return;
        }
        ResourceLocation blockKey = ResourceLocation.tryParse({{BLOCK}});
        if (blockKey == null || !BuiltInRegistries.BLOCK.containsKey(blockKey)) {
            return;
        }
        Block station = @regGet(BuiltInRegistries.BLOCK, blockKey);
        ResourceLocation effectKey = ResourceLocation.tryParse({{EFFECT}});
        Holder<MobEffect> effect = effectKey == null ? null : @effect(effectKey).orElse(null);
        if (effect == null) {
            return;
        }
        double radius = {{RADIUS}};
        for (ServerPlayer player : serverLevel.players()) {
            if (nearStation(serverLevel, player, station, radius)) {
                player.addEffect(new MobEffectInstance(effect, interval + 20, 0, true, true));
            }
        }
    }
}
